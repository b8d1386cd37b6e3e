// Serves a folder on 127.0.0.1, as a good static web server would: the types
// that the page's files need, Content-Length, an ETag and Last-Modified with
// 304 for a copy the browser still has, and gzip where the browser takes it.
// Files named by their content's hash may be kept for good; index.html is
// asked again every time. Usage: node serve.mjs FOLDER [PORT] (0, or taken:
// the next free one); prints the address when it is ready.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { gzipSync } from 'node:zlib';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};
const kCompressed = new Set(['.html', '.js', '.mjs', '.wasm']);
const kHashedName = /\.[0-9a-f]{12}\.[a-z]+$/;

// A file as it is served: its bytes, gzipped bytes, tag and time; read again
// when its size or time changes.
const files = new Map();

async function load(file) {
  const info = await stat(file);
  if (!info.isFile()) throw new Error('not a file');
  const known = files.get(file);
  if (known && known.mtimeMs === info.mtimeMs && known.size === info.size) return known;
  const body = await readFile(file);
  const entry = {
    mtimeMs: info.mtimeMs,
    size: info.size,
    body,
    gzip: kCompressed.has(extname(file)) ? gzipSync(body, { level: 9 }) : null,
    etag: `"${createHash('sha256').update(body).digest('base64url').slice(0, 27)}"`,
    lastModified: new Date(Math.floor(info.mtimeMs / 1000) * 1000).toUTCString(),
  };
  files.set(file, entry);
  return entry;
}

// Whether the browser's copy is still good: If-None-Match first, else
// If-Modified-Since.
function stillFresh(request, entry) {
  const match = request.headers['if-none-match'];
  if (match !== undefined) {
    return match.split(',').map((t) => t.trim().replace(/^W\//, '')).some((t) => t === entry.etag || t === '*');
  }
  const since = Date.parse(request.headers['if-modified-since'] || '');
  return !Number.isNaN(since) && Math.floor(entry.mtimeMs / 1000) * 1000 <= since;
}

function takesGzip(request) {
  return (request.headers['accept-encoding'] || '').split(',').some((part) => {
    const [coding, ...params] = part.trim().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    return coding.trim().toLowerCase() === 'gzip' && !(q && Number(q.slice(2)) === 0);
  });
}

export function serve(folder, port = 0) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD', 'Content-Length': 0 }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    } catch {
      response.writeHead(400, { 'Content-Length': 0 }).end();
      return;
    }
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403, { 'Content-Length': 0 }).end();
      return;
    }
    let entry;
    try {
      entry = await load(file);
    } catch {
      const text = 'not found\n';
      response.writeHead(404, { 'Content-Type': 'text/plain', 'Content-Length': text.length });
      response.end(request.method === 'HEAD' ? undefined : text);
      return;
    }
    const headers = {
      'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
      'Cache-Control': kHashedName.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
      ETag: entry.etag,
      'Last-Modified': entry.lastModified,
      'X-Content-Type-Options': 'nosniff',
    };
    if (entry.gzip) headers.Vary = 'Accept-Encoding';
    if (stillFresh(request, entry)) {
      response.writeHead(304, headers).end();
      return;
    }
    const gzip = entry.gzip && takesGzip(request);
    const body = gzip ? entry.gzip : entry.body;
    if (gzip) headers['Content-Encoding'] = 'gzip';
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolveListen, reject) => {
    const listen = (p) => {
      server.once('error', (e) => (e.code === 'EADDRINUSE' && port !== 0 && p < port + 20 ? listen(p + 1) : reject(e)));
      server.listen(p, '127.0.0.1', () => resolveListen({ server, url: `http://127.0.0.1:${server.address().port}/` }));
    };
    listen(port);
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [folder = '.', port = '8000'] = process.argv.slice(2);
  const { url } = await serve(folder, Number(port));
  console.log(`Serving ${folder} at ${url} (Ctrl-C ends)`);
}
