// What the browser tests and the bench share: Chromium from Debian driven by
// playwright-core, the page served from build/web/, the simulation driver for
// the same keys, and the pictures to compare.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const webBuild = resolve(process.env.TOVASKEL_WEB_BUILD || join(repo, 'build/web'));
export const simBinary = resolve(process.env.TOVASKEL_SIM || join(repo, 'build/release/tovaskel-apply-sim'));
export const kWidth = 720;
export const kHeight = 400;

const kChromiumFlags = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
];

export async function startBrowser() {
  if (!existsSync(join(webBuild, 'index.html'))) throw new Error(`no page in ${webBuild}: run scripts/web.sh --build-only`);
  const { server, url } = await serve(webBuild);
  const browser = await chromium.launch({
    executablePath: process.env.TOVASKEL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: kChromiumFlags,
  });
  return {
    browser,
    url,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// Opens the page in a context of its own; `problems` collects every error on
// the page's console, every uncaught exception and every failed request.
// `device` adds Playwright's context options (deviceScaleFactor, hasTouch,
// isMobile).
export async function openPage(session, query = '?seed=8', viewport = { width: 1500, height: 900 }, device = {}) {
  const context = await session.browser.newContext({ acceptDownloads: true, viewport, ...device });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`response ${r.status()}: ${r.url()}`); });
  await page.goto(session.url + query);
  await page.waitForFunction(() => typeof Tovaskel !== 'undefined' && Tovaskel.state.presents.length > 0, null, { timeout: 10000 });
  return { context, page, problems };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Playwright's names of keys, as the simulation driver's key script writes them.
export const kScriptNames = {
  Enter: '<enter>', Escape: '<esc>', Backspace: '<bs>', Tab: '<tab>',
  ArrowUp: '<up>', ArrowDown: '<down>', ArrowLeft: '<left>', ArrowRight: '<right>',
  Home: '<home>', End: '<end>', PageUp: '<pgup>', PageDown: '<pgdn>', Insert: '<ins>', Delete: '<del>',
  F1: '<f1>', F2: '<f2>', F3: '<f3>', F4: '<f4>', F5: '<f5>', F6: '<f6>',
  F7: '<f7>', F8: '<f8>', F9: '<f9>', F10: '<f10>', F11: '<f11>', F12: '<f12>',
};

export function keyScript(keys) {
  return keys.map((k) => kScriptNames[k] || (k === '<' ? '<lt>' : k)).join('');
}

// Keys as a list: a name of kScriptNames stays whole, a text becomes its characters.
export function keysOf(...parts) {
  return parts.flatMap((p) => (p in kScriptNames ? [p] : [...p]));
}

// Presses each key, one every gapMs: a named key as that key, a character
// as a key that types it.
export async function pressKeys(page, keys, gapMs) {
  for (const k of keys) {
    if (k in kScriptNames) await page.keyboard.press(k);
    else await page.keyboard.type(k);
    if (gapMs > 0) await sleep(gapMs);
  }
}

// The simulation driver's run of the same keys, the first after `waitMs`:
// its exit code, its end state, its picture and the files it wrote.
export function simRun(script, { seed = 8, waitMs = 2000 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tovaskel-web-'));
  let exitCode = 0;
  try {
    execFileSync(simBinary, ['--seed', String(seed), '--key-gap', '100', '--keys', `<wait:${waitMs}>` + script,
      '--json', 'out.json', '--png', 'out.png'], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    if (typeof e.status !== 'number') throw e;
    exitCode = e.status;
  }
  return {
    dir,
    exitCode,
    json: JSON.parse(readFileSync(join(dir, 'out.json'), 'utf8')),
    png: decodePng(readFileSync(join(dir, 'out.png'))),
    file: (name) => readFileSync(join(dir, name)),
  };
}

// The canvas's own 720 x 400 dots, R G B A.
export async function canvasDots(page) {
  const base64 = await page.evaluate(() => {
    // Read from a copy, so that the page's own canvas is left as it is.
    const screen = document.getElementById('screen');
    const copy = document.createElement('canvas');
    copy.width = screen.width;
    copy.height = screen.height;
    const context = copy.getContext('2d', { willReadFrequently: true });
    context.drawImage(screen, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let s = '';
    for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

// The dots where two pictures differ, outside the cell at (column, row).
export function differingDots(rgba, png, skipColumn, skipRow) {
  const differing = [];
  for (let y = 0; y < kHeight; ++y) {
    for (let x = 0; x < kWidth; ++x) {
      if (Math.floor(x / 9) + 1 === skipColumn && Math.floor(y / 16) + 1 === skipRow) continue;
      const a = (y * kWidth + x) * 4, b = (y * kWidth + x) * 3;
      if (rgba[a] !== png.rgb[b] || rgba[a + 1] !== png.rgb[b + 1] || rgba[a + 2] !== png.rgb[b + 2]) {
        differing.push([x, y]);
      }
    }
  }
  return differing;
}

// An 8-bit RGB, non-interlaced PNG, as the simulation driver writes it (or
// RGBA, as a browser's screenshot may be), as RGB.
export function decodePng(bytes) {
  let at = 8;
  let width = 0, height = 0, channels = 3;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0) throw new Error('not an 8-bit RGB or RGBA PNG');
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  if (channels === 3) return { width, height, rgb: pixels };
  const rgb = new Uint8Array(width * height * 3);
  for (let p = 0; p < width * height; ++p) rgb.set(pixels.subarray(p * 4, p * 4 + 3), p * 3);
  return { width, height, rgb };
}
