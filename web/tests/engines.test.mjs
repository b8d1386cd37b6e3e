// The page in Firefox ESR and WebKitGTK, as in Chromium: the worked example
// typed as a person types, the record offered equal to the simulation
// driver's and the canvas equal to its --png; then, the program ended, Tab
// and Enter are the page's, and the closing words are in the live region.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { serve } from '../serve.mjs';
import { differingDots, keyScript, keysOf, simRun, webBuild } from './harness.mjs';
import { launchFirefox, launchWebKit, sleep } from './engines.mjs';

const kMenuUpMs = 2000;
const kFormUpMs = 2000;

const kForm = keysOf('Jo Sample', 'Enter', 'josample', 'Enter', 'none', 'Enter', '19', 'Enter', '555-0142', 'Enter',
  'none', 'Enter', 'a local club', 'Enter', '4', 'Enter', 'I like to draw ANSI art', 'Enter',
  'and want to learn more.', 'Escape');

let server, url, sim;
before(async () => {
  ({ server, url } = await serve(webBuild));
  sim = simRun(keyScript(['Enter']) + `<wait:${kFormUpMs}>` + keyScript(kForm));
});
after(() => server?.close());

for (const [engine, launch] of [['Firefox ESR', launchFirefox], ['WebKitGTK', launchWebKit]]) {
  describe(`the page in ${engine}`, () => {
    let browser;
    before(async () => { browser = await launch(); });
    after(async () => { await browser?.close(); });

    test('the worked example typed as a person types gives the record and the closing screen', async () => {
      const page = await browser.open(url + '?seed=8');
      await sleep(kMenuUpMs);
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
      assert.deepEqual(page.problems, []);
      if (page.pageProblems) assert.deepEqual(await page.pageProblems(), []);
      await page.close();
    });
  });
}
