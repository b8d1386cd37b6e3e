// The page in Firefox ESR and WebKitGTK, as in Chromium: Ctrl+F6 reaches the
// page's controls; the worked example typed as a person types, the record
// offered equal to the simulation driver's and the canvas equal to its --png,
// every dot a whole square on a screenshot; then, the program ended, Tab and
// Enter are the page's and the closing words are in the live region; and in
// the run that Enter starts, a soft keyboard's input and a 100 KB paste.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { serve } from '../serve.mjs';
import { decodePng, differingDots, keyScript, keysOf, simRun, webBuild } from './harness.mjs';
import { launchFirefox, launchWebKit, sleep } from './engines.mjs';

const kMenuUpMs = 2000;
const kFormUpMs = 2000;

const kForm = keysOf('Jo Sample', 'Enter', 'josample', 'Enter', 'none', 'Enter', '19', 'Enter', '555-0142', 'Enter',
  'none', 'Enter', 'a local club', 'Enter', '4', 'Enter', 'I like to draw ANSI art', 'Enter',
  'and want to learn more.', 'Escape');

// Fourteen lines for the fields after the name, each longer than its field,
// and then many more than the form has.
const kPasteLines = Array.from({ length: 700 }, (_, i) => `paste line ${i + 1} `.padEnd(150, 'x'));
const kLongPaste = kPasteLines.join('\n');

let server, url, sim, pasteSim;
before(async () => {
  ({ server, url } = await serve(webBuild));
  sim = simRun(keyScript(['Enter']) + `<wait:${kFormUpMs}>` + keyScript(kForm));
  pasteSim = simRun(keyScript(['Enter']) + `<wait:${kFormUpMs}>` + 'Pat Paste<enter>' + kPasteLines.slice(0, 14).join('<enter>') + '<enter>');
});

// Every dot of the picture on a screenshot is a whole square of `scale`
// device pixels of the canvas's colour there (the message row and the
// cursor's cell aside, which move).
function assertWholeDots(shot, fit, dots, cursor, where) {
  let differing = 0;
  for (let y = 0; y < 22 * 16; ++y) {
    for (let x = 0; x < 720; ++x) {
      if (Math.floor(x / 9) + 1 === cursor.column && Math.floor(y / 16) + 1 === cursor.row) continue;
      const want = (y * 720 + x) * 4;
      for (let dy = 0; dy < fit.scale; ++dy) {
        for (let dx = 0; dx < fit.scale; ++dx) {
          const at = ((fit.top + y * fit.scale + dy) * shot.width + fit.left + x * fit.scale + dx) * 3;
          if (shot.rgb[at] !== dots[want] || shot.rgb[at + 1] !== dots[want + 1] || shot.rgb[at + 2] !== dots[want + 2]) ++differing;
        }
      }
    }
  }
  assert.equal(differing, 0, `${where}: ${differing} device pixels are not their dot's colour`);
}
after(() => server?.close());

// Whether the driver can set the device pixel ratio (WebDriver classic cannot).
for (const [engine, launch, setsRatio] of [['Firefox ESR', launchFirefox, true], ['WebKitGTK', launchWebKit, false]]) {
  describe(`the page in ${engine}`, () => {
    let browser;
    before(async () => { browser = await launch(); });
    after(async () => { await browser?.close(); });

    test('the worked example typed as a person types gives the record and the closing screen', async () => {
      const page = await browser.open(url + '?seed=8');
      await sleep(kMenuUpMs);
      await page.press('Control+F6');
      assert.equal(await page.run('return document.activeElement.id'), 'sound', `${browser.name}: Ctrl+F6`);
      await page.click('#stage');
      assert.equal(await page.run('return document.activeElement.id'), 'typing', `${browser.name}: a click on the screen`);
      await page.press('Enter');
      await sleep(kFormUpMs);
      await page.pressKeys(kForm, 90);
      const record = await page.record();
      assert.equal(record.name, 'josample.app', browser.name);
      assert.deepEqual(record.bytes, sim.file('josample.app'), browser.name);
      await page.waitFor('return Tovaskel.state.exitCode !== null');
      assert.equal(await page.run('return Tovaskel.state.exitCode'), 0);
      const dots = await page.canvasDots();
      const differing = differingDots(dots, sim.png, sim.json.cursor.column, sim.json.cursor.row);
      assert.equal(differing.length, 0, `${browser.name}: ${differing.length} dots differ, the first at ${JSON.stringify(differing.slice(0, 5))}`);
      assertWholeDots(decodePng(await page.screenshot()), await page.run('return Tovaskel.state.fit'), dots, sim.json.cursor, browser.name);
      await page.waitFor("return /Good luck, and keep on drawing!/.test(document.getElementById('now').textContent)");

      // Ended: the keys are the page's.
      await page.run("document.getElementById('typing').focus()");
      const visited = [];
      for (let i = 0; i < 6 && visited.at(-1) !== 'again'; ++i) {
        await page.press('Tab');
        visited.push(await page.run('return document.activeElement.id || document.activeElement.tagName'));
      }
      assert.equal(visited.at(-1), 'again', `${browser.name}: Tab went ${visited.join(', ')}`);
      await page.press('Enter');
      await page.waitFor('return Tovaskel.state.runs === 2 && Tovaskel.state.exitCode === null');

      // A soft keyboard's name, with a slip taken back, then a paste far
      // longer than the form.
      await sleep(kMenuUpMs);
      await page.press('Enter');
      await sleep(kFormUpMs);
      await page.run(`
        const typing = document.getElementById('typing');
        const input = (inputType, data = null) => {
          typing.dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified', bubbles: true, cancelable: true }));
          typing.dispatchEvent(new InputEvent('beforeinput', { inputType, data, bubbles: true, cancelable: true }));
        };
        input('insertText', 'Pat Pastx');
        input('deleteContentBackward');
        input('insertText', 'e');
        input('insertParagraph');`);
      await page.waitFor("return document.getElementById('now').textContent === 'handle: (empty)'");
      // What the page does with a paste's text (a made-up paste event carries
      // no text in Firefox; Chromium's tests paste for real).
      await page.run(`Tovaskel.paste(${JSON.stringify(kLongPaste)})`);
      await page.waitFor('return Tovaskel.state.records.length === 2', 20000);
      const pasted = await page.run('const r = Tovaskel.state.records[1]; return { name: r.name, bytes: Array.from(r.bytes) }');
      assert.equal(pasted.name, `${kPasteLines[0].slice(0, 23)}.app`, browser.name);
      assert.deepEqual(Buffer.from(pasted.bytes), pasteSim.file(pasted.name), browser.name);
      assert.ok(await page.run('return Tovaskel.state.pasteLeftOut') > 99000, browser.name);
      assert.deepEqual(page.problems, []);
      if (page.pageProblems) assert.deepEqual(await page.pageProblems(), []);
      await page.close();
    });

    if (setsRatio) {
      test('at pixel ratios 1.25 and 1.5 every dot is a whole square of device pixels', async () => {
        for (const deviceScaleFactor of [1.25, 1.5]) {
          const page = await browser.open(url + '?seed=8', { width: 1280, height: 800, deviceScaleFactor });
          await page.waitFor("return /^Title menu/.test(document.getElementById('now').textContent)");
          const fit = await page.run('return Tovaskel.state.fit');
          assert.deepEqual([fit.dpr, fit.scale], [deviceScaleFactor, 2]);
          const shot = decodePng(await page.screenshot());
          assertWholeDots(shot, fit, await page.canvasDots(), { column: 0, row: 0 }, `${browser.name} at ${deviceScaleFactor}`);
          assert.deepEqual(page.problems, []);
          await page.close();
        }
      });
    }
  });
}
