// Lays out the page for a server: index.html and the three files it loads,
// each named by a hash of its content (page.HASH.js, tovaskel-apply.HASH.js,
// tovaskel-apply.HASH.wasm), with index.html naming them, so that a cache
// never pairs a new index.html with an old piece. The program's .js is named
// by the hash of both halves of the program, which belong together.
// Usage: node stage.mjs PAGE_DIR PROGRAM_JS PROGRAM_WASM OUT_DIR
import { createHash } from 'node:crypto';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const kHashLength = 12;

export function contentHash(...contents) {
  const hash = createHash('sha256');
  for (const c of contents) hash.update(c);
  return hash.digest('hex').slice(0, kHashLength);
}

export function stage(pageDir, programJs, programWasm, out) {
  const page = readFileSync(join(pageDir, 'page.js'));
  const js = readFileSync(programJs);
  const wasm = readFileSync(programWasm);
  const names = {
    'page.js': `page.${contentHash(page)}.js`,
    'tovaskel-apply.js': `tovaskel-apply.${contentHash(js, wasm)}.js`,
    'tovaskel-apply.wasm': `tovaskel-apply.${contentHash(wasm)}.wasm`,
  };
  let html = readFileSync(join(pageDir, 'index.html'), 'utf8');
  for (const [plain, hashed] of Object.entries(names)) {
    const quoted = `'${plain}'`, attribute = `"${plain}"`;
    if (!html.includes(quoted) && !html.includes(attribute)) throw new Error(`index.html does not name ${plain}`);
    html = html.replaceAll(quoted, `'${hashed}'`).replaceAll(attribute, `"${hashed}"`);
  }
  writeFileSync(join(out, 'index.html'), html);
  writeFileSync(join(out, names['page.js']), page);
  copyFileSync(programJs, join(out, names['tovaskel-apply.js']));
  copyFileSync(programWasm, join(out, names['tovaskel-apply.wasm']));
  return names;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [pageDir, programJs, programWasm, out] = process.argv.slice(2);
  stage(pageDir, programJs, programWasm, out);
}
