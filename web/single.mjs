// Makes the page of one file, which opens from file:// too: index.html with
// page.js and the program (built with its .wasm embedded) written into it.
// Usage: node single.mjs PAGE_DIR PROGRAM_JS OUT_HTML
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [pageDir, programJs, out] = process.argv.slice(2);
const inline = (text) => '<script>\n' + text.replace(/<\/script/gi, '<\\/script') + '\n</script>';
let html = readFileSync(join(pageDir, 'index.html'), 'utf8');
for (const [tag, file] of [['<script src="page.js"></script>', join(pageDir, 'page.js')],
                           ['<script src="tovaskel-apply.js"></script>', programJs]]) {
  if (!html.includes(tag)) throw new Error(`index.html has no ${tag}`);
  const text = readFileSync(file, 'utf8');
  html = html.replace(tag, () => inline(text));
}
writeFileSync(out, html);
