// The page in the other engines, behind one small interface: Firefox ESR
// driven by puppeteer-core over WebDriver BiDi, and WebKitGTK's MiniBrowser
// driven through WebKitWebDriver (W3C WebDriver) on an Xvfb of its own. Both
// are Debian's; nothing is downloaded.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, openSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';

import puppeteer from 'puppeteer-core';

import { kScriptNames } from './harness.mjs';

export const kFirefox = process.env.TOVASKEL_FIREFOX || '/usr/bin/firefox-esr';
export const kWebKitDriver = process.env.TOVASKEL_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
export const kMiniBrowser = process.env.TOVASKEL_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The canvas's own dots, R G B A, as base64: read from a copy, so that the
// page's canvas is left as it is.
const kCanvasScript = `
  const screen = document.getElementById('screen');
  const copy = document.createElement('canvas');
  copy.width = screen.width;
  copy.height = screen.height;
  const context = copy.getContext('2d', { willReadFrequently: true });
  context.drawImage(screen, 0, 0);
  const data = context.getImageData(0, 0, copy.width, copy.height).data;
  let s = '';
  for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  return btoa(s);`;

// The record as the page offers it, through its link: name and bytes.
const kRecordScript = `
  const link = document.querySelector('#records a');
  if (!link) return null;
  return fetch(link.href).then((r) => r.arrayBuffer()).then((b) => ({ name: link.download, bytes: Array.from(new Uint8Array(b)) }));`;

// Errors the page meets, from its start (WebDriver classic has no console).
const kWatchScript = `
  window.pageProblems = [];
  window.addEventListener('error', (e) => pageProblems.push('page error: ' + e.message));
  window.addEventListener('unhandledrejection', (e) => pageProblems.push('rejection: ' + e.reason));`;

class Page {
  async waitFor(script, timeoutMs = 10000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      if (await this.run(script)) return;
      if (Date.now() > until) throw new Error(`timed out waiting for: ${script}`);
      await sleep(50);
    }
  }

  async canvasDots() { return new Uint8Array(Buffer.from(await this.run(kCanvasScript), 'base64')); }

  async record(timeoutMs = 30000) {
    await this.waitFor("return document.querySelector('#records a') !== null", timeoutMs);
    const r = await this.run(kRecordScript);
    return { name: r.name, bytes: Buffer.from(r.bytes) };
  }

  // Presses each key, one every gapMs, as the harness names them.
  async pressKeys(keys, gapMs) {
    for (const k of keys) {
      await this.press(k);
      if (gapMs > 0) await sleep(gapMs);
    }
  }
}

// ---- Firefox ----------------------------------------------------------------

class FirefoxPage extends Page {
  constructor(page, problems) { super(); this.page = page; this.problems = problems; }
  run(script) { return this.page.evaluate(`(async () => { ${script} })()`); }
  async press(key) {
    if (key === 'Control+F6') {
      await this.page.keyboard.down('Control');
      await this.page.keyboard.press('F6');
      await this.page.keyboard.up('Control');
    } else if (key in kScriptNames) await this.page.keyboard.press(key);
    else await this.page.keyboard.type(key);
  }
  click(selector) { return this.page.click(selector); }
  // The viewport as a PNG, in device pixels.
  async screenshot() { return Buffer.from(await this.page.screenshot({ type: 'png' })); }
  async close() { await this.page.close(); }
}

export async function launchFirefox() {
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: kFirefox, headless: true,
    // Downloads go quietly into a folder of their own; the page's link is
    // what the tests read.
    extraPrefsFirefox: {
      'media.autoplay.default': 0, 'browser.download.folderList': 2, 'browser.download.dir': mkdtempSync(join(tmpdir(), 'tovaskel-firefox-')),
      'browser.download.useDownloadDir': true, 'browser.download.alwaysOpenPanel': false, 'browser.download.panel.shown': true,
    },
  });
  return {
    name: `Firefox ${(await browser.version()).replace(/^firefox\//, '')}`,
    async open(url, viewport = { width: 1500, height: 900 }) {
      const page = await browser.newPage();
      const problems = [];
      page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(`console ${m.type()}: ${m.text()}`); });
      page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
      await page.setViewport(viewport);  // deviceScaleFactor too
      await page.goto(url);
      const p = new FirefoxPage(page, problems);
      await p.waitFor("return typeof Tovaskel !== 'undefined' && Tovaskel.state.presents.length > 0");
      return p;
    },
    async close() { await browser.close(); },
  };
}

// ---- WebKitGTK ----------------------------------------------------------------

// WebDriver's codes of the named keys.
const kWebDriverKeys = {
  Enter: '\uE007', Escape: '\uE00C', Backspace: '\uE003', Tab: '\uE004',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  Home: '\uE011', End: '\uE010', PageUp: '\uE00E', PageDown: '\uE00F', Insert: '\uE016', Delete: '\uE017',
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, String.fromCharCode(0xE031 + i)])),
};

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// An Xvfb on a free display, which it picks itself.
function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it told its display`)));
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ xvfb, display: `:${text.trim()}` });
    });
  });
}

class WebKitPage extends Page {
  constructor(call, id) { super(); this.call = call; this.id = id; this.problems = []; }
  async run(script) {
    try {
      return await this.call('POST', `/session/${this.id}/execute/sync`, { script, args: [] });
    } catch (e) {
      throw new Error(`${e.message} (running: ${script.trim().slice(0, 80)})`);
    }
  }
  async press(key) {
    const ctrl = key.startsWith('Control+');
    const name = ctrl ? key.slice('Control+'.length) : key;
    const value = kWebDriverKeys[name] ?? name;
    let actions = [...value].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }]);
    if (ctrl) actions = [{ type: 'keyDown', value: '\uE009' }, ...actions, { type: 'keyUp', value: '\uE009' }];
    await this.call('POST', `/session/${this.id}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }
  async click(selector) {
    const found = await this.call('POST', `/session/${this.id}/element`, { using: 'css selector', value: selector });
    await this.call('POST', `/session/${this.id}/element/${Object.values(found)[0]}/click`, {});
  }
  async screenshot() { return Buffer.from(await this.call('GET', `/session/${this.id}/screenshot`), 'base64'); }
  async pageProblems() { return this.run('return window.pageProblems || []'); }
  async close() { await this.call('DELETE', `/session/${this.id}`); }
}

export async function launchWebKit() {
  if (!existsSync(kWebKitDriver) || !existsSync(kMiniBrowser)) throw new Error('no WebKitWebDriver or MiniBrowser: scripts/deps.sh test installs them');
  const { xvfb, display } = await startXvfb();
  const port = await freePort();
  // No GPU here: WebKit draws in software, with no DMA-BUF buffers between its
  // processes (which an Xvfb cannot give) and no sound card to look for.
  const env = {
    ...process.env, DISPLAY: display, WEBKIT_DISABLE_DMABUF_RENDERER: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    LIBGL_ALWAYS_SOFTWARE: '1', GST_PLUGIN_FEATURE_RANK: 'alsasink:0,pulsesink:0,fakesink:MAX',
  };
  const log = process.env.TOVASKEL_WEBKIT_LOG ? openSync(process.env.TOVASKEL_WEBKIT_LOG, 'w') : 'ignore';
  const driver = spawn(kWebKitDriver, [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', log, log] });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const r = await fetch(base + path, { method, headers: { 'Content-Type': 'application/json' }, body: body ? JSON.stringify(body) : undefined });
    const answer = await r.json();
    if (answer.value && answer.value.error) throw new Error(`${path}: ${answer.value.error}: ${answer.value.message}`);
    return answer.value;
  };
  // The driver listens a moment after it starts.
  for (let i = 0; ; ++i) {
    try { await call('GET', '/status'); break; } catch (e) { if (i > 100) throw e; await sleep(50); }
  }
  let version = '';
  return {
    get name() { return `WebKitGTK ${version}`; },
    async open(url, viewport = { width: 1500, height: 900 }) {
      const session = await call('POST', '/session', { capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary: kMiniBrowser, args: ['--automation', '--autoplay-policy=allow'] } } } });
      version = session.capabilities.browserVersion;
      const p = new WebKitPage(call, session.sessionId);
      // The window's size gives a viewport somewhat smaller (its frame).
      await call('POST', `/session/${p.id}/window/rect`, { width: viewport.width, height: viewport.height + 40 });
      await call('POST', `/session/${p.id}/url`, { url });
      await p.run(kWatchScript);
      await p.waitFor("return typeof Tovaskel !== 'undefined' && Tovaskel.state.presents.length > 0");
      return p;
    },
    async close() {
      driver.kill();
      xvfb.kill();
    },
  };
}
