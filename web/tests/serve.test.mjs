// The page's server and its layout for servers, without a browser: lengths,
// tags, 304, gzip, caching by name, and names that change with the content.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { serve } from '../serve.mjs';
import { contentHash, stage } from '../stage.mjs';

function get(url, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const r = request(url, { method, headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    r.on('error', reject);
    r.end();
  });
}

describe('the server', () => {
  let server, url;
  const folder = mkdtempSync(join(tmpdir(), 'tovaskel-serve-'));
  const page = '<!DOCTYPE html><title>x</title>' + 'the same line again and again\n'.repeat(200);
  const wasm = Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 7) & 0xff));
  before(async () => {
    writeFileSync(join(folder, 'index.html'), page);
    writeFileSync(join(folder, 'tovaskel-apply.0123456789ab.wasm'), wasm);
    ({ server, url } = await serve(folder));
  });
  after(() => server.close());

  test('answers with the file, its length, type, tag and time', async () => {
    const cases = [
      ['', 'text/html; charset=utf-8', Buffer.from(page), 'no-cache'],
      ['index.html', 'text/html; charset=utf-8', Buffer.from(page), 'no-cache'],
      ['tovaskel-apply.0123456789ab.wasm', 'application/wasm', wasm, 'public, max-age=31536000, immutable'],
    ];
    for (const [path, type, body, cache] of cases) {
      const r = await get(url + path);
      assert.equal(r.status, 200, path);
      assert.equal(r.headers['content-type'], type, path);
      assert.equal(Number(r.headers['content-length']), body.length, path);
      assert.deepEqual(r.body, body, path);
      assert.equal(r.headers['cache-control'], cache, path);
      assert.match(r.headers.etag, /^"[A-Za-z0-9_-]+"$/, path);
      assert.ok(!Number.isNaN(Date.parse(r.headers['last-modified'])), path);
      assert.equal(r.headers['content-encoding'], undefined, 'no gzip unless asked for');
    }
    const head = await get(url, {}, 'HEAD');
    assert.equal(Number(head.headers['content-length']), Buffer.byteLength(page));
    assert.equal(head.body.length, 0);
  });

  test('a copy the browser still has gets 304, a changed one the file', async () => {
    const first = await get(url);
    const cases = [
      [{ 'If-None-Match': first.headers.etag }, 304],
      [{ 'If-None-Match': `"other", ${first.headers.etag}` }, 304],
      [{ 'If-None-Match': `W/${first.headers.etag}` }, 304],
      [{ 'If-None-Match': '"other"' }, 200],
      [{ 'If-Modified-Since': first.headers['last-modified'] }, 304],
      [{ 'If-Modified-Since': new Date(Date.parse(first.headers['last-modified']) - 1000).toUTCString() }, 200],
      // The tag decides when both are sent.
      [{ 'If-None-Match': '"other"', 'If-Modified-Since': first.headers['last-modified'] }, 200],
    ];
    for (const [headers, status] of cases) {
      const r = await get(url, headers);
      assert.equal(r.status, status, JSON.stringify(headers));
      if (status === 304) {
        assert.equal(r.body.length, 0);
        assert.equal(r.headers.etag, first.headers.etag);
      }
    }
  });

  test('gzip where the browser takes it', async () => {
    const cases = [
      ['gzip, deflate, br', true],
      ['br;q=1.0, gzip;q=0.8', true],
      ['GZIP', true],
      ['gzip;q=0', false],
      ['br', false],
      ['identity', false],
    ];
    for (const [accept, gzipped] of cases) {
      for (const [path, body] of [['', Buffer.from(page)], ['tovaskel-apply.0123456789ab.wasm', wasm]]) {
        const r = await get(url + path, { 'Accept-Encoding': accept });
        assert.equal(r.headers['content-encoding'], gzipped ? 'gzip' : undefined, `${accept} ${path}`);
        assert.equal(Number(r.headers['content-length']), r.body.length);
        assert.equal(r.headers.vary, 'Accept-Encoding');
        assert.deepEqual(gzipped ? gunzipSync(r.body) : r.body, body);
      }
    }
    const r = await get(url, { 'Accept-Encoding': 'gzip' });
    assert.ok(r.body.length < Buffer.byteLength(page) / 10, 'the page compresses');
  });

  test('nothing outside the folder, and no file is no file', async () => {
    const cases = [['missing.js', 404], ['..%2f..%2fetc%2fpasswd', 403], ['%E0%A4%A', 400]];
    for (const [path, status] of cases) assert.equal((await get(url + path)).status, status, path);
    assert.equal((await get(url, {}, 'POST')).status, 405);
  });
});

describe('the layout for servers', () => {
  // A page, a program and its .wasm; laid out twice, the second time with
  // only the .wasm changed.
  function layOut(wasmText) {
    const source = mkdtempSync(join(tmpdir(), 'tovaskel-stage-src-'));
    const out = mkdtempSync(join(tmpdir(), 'tovaskel-stage-out-'));
    const index = readFileSync(new URL('../index.html', import.meta.url));
    writeFileSync(join(source, 'index.html'), index);
    writeFileSync(join(source, 'page.js'), 'const Tovaskel = {};');
    writeFileSync(join(source, 'program.js'), 'var TovaskelApply = 1;');
    writeFileSync(join(source, 'program.wasm'), wasmText);
    const names = stage(source, join(source, 'program.js'), join(source, 'program.wasm'), out);
    return { names, out, html: readFileSync(join(out, 'index.html'), 'utf8'), files: readdirSync(out).sort() };
  }

  test('each piece is named by its content, and index.html names those', () => {
    const a = layOut('wasm one'), b = layOut('wasm two');
    for (const laid of [a, b]) {
      assert.deepEqual(laid.files, ['index.html', ...Object.values(laid.names)].sort());
      for (const name of Object.values(laid.names)) assert.ok(laid.html.includes(name), `index.html names ${name}`);
      for (const plain of ['"page.js"', '"tovaskel-apply.js"', "'tovaskel-apply.wasm'"]) {
        assert.ok(!laid.html.includes(plain), `index.html no longer names ${plain}`);
      }
    }
    assert.equal(a.names['page.js'], `page.${contentHash(Buffer.from('const Tovaskel = {};'))}.js`);
    assert.equal(a.names['page.js'], b.names['page.js']);
    // A new .wasm renames it, and the program's .js with it: the two are
    // one program.
    assert.notEqual(a.names['tovaskel-apply.wasm'], b.names['tovaskel-apply.wasm']);
    assert.notEqual(a.names['tovaskel-apply.js'], b.names['tovaskel-apply.js']);
  });
});
