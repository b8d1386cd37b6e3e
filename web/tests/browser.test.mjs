// The page in a real browser: the record and the last screen as the
// simulation driver gives them for the same keys, keys typed fast and pasted,
// the browser's own keys kept from it, the key mapping and the speaker.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  canvasDots, differingDots, keyScript, keysOf, openPage, pressKeys, simRun, sleep, startBrowser,
} from './harness.mjs';

// Once the title menu is up (seed 8 opens with no wipe): the first key
// before that would stop the opening wipe and be taken.
const kMenuUpMs = 2000;
// After Enter on the title menu, the form screen has faded in by then.
const kFormUpMs = 2000;

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

async function waitForEnd(page, timeoutMs = 30000) {
  await page.waitForFunction(() => Tovaskel.state.exitCode !== null, null, { timeout: timeoutMs });
  return page.evaluate(() => Tovaskel.state.exitCode);
}

// The canvas equals the simulation driver's picture, dot for dot, except in
// the cursor's cell (the cursor blinks on the page).
async function assertScreenMatches(page, sim) {
  const dots = await canvasDots(page);
  const differing = differingDots(dots, sim.png, sim.json.cursor.column, sim.json.cursor.row);
  assert.equal(differing.length, 0, `${differing.length} dots differ, the first at ${JSON.stringify(differing.slice(0, 5))}`);
}

// The apply path: title, the form's keys, then the record as a download.
async function applyAndDownload(page, formKeys, gapMs, enterForm = true) {
  await sleep(kMenuUpMs);
  const download = page.waitForEvent('download', { timeout: 60000 });
  if (enterForm) {
    await page.keyboard.press('Enter');
    await sleep(kFormUpMs);
  }
  if (typeof formKeys === 'function') await formKeys();
  else await pressKeys(page, formKeys, gapMs);
  const d = await download;
  const path = await d.path();
  const { readFileSync } = await import('node:fs');
  return { name: d.suggestedFilename(), bytes: readFileSync(path) };
}

describe('the page in Chromium', () => {
  test('the worked example typed as a person types gives the record and the closing screen', async () => {
    const { context, page, problems } = await openPage(session);
    const form = keysOf('Jo Sample', 'Enter', 'josample', 'Enter', 'none', 'Enter', '19', 'Enter', '555-0142', 'Enter',
      'none', 'Enter', 'a local club', 'Enter', '4', 'Enter', 'I like to draw ANSI art', 'Enter',
      'and want to learn more.', 'Escape');
    const record = await applyAndDownload(page, form, 90);
    const sim = simRun(keyScript(['Enter']) + `<wait:${kFormUpMs}>` + keyScript(form));
    assert.equal(record.name, 'josample.app');
    assert.deepEqual(record.bytes, sim.file('josample.app'));
    assert.equal(record.bytes.toString('latin1').split('\r\n').length, 17, '16 lines, each ending with CR LF');
    assert.equal(await waitForEnd(page), 0);
    assert.equal(sim.exitCode, 0);
    await assertScreenMatches(page, sim);
    // The record in the page's file system is readable, as under a usual
    // login, and the link beside the screen offers it again.
    assert.deepEqual(await page.evaluate(() => Tovaskel.state.records.map((r) => [r.name, r.mode.toString(8)])),
      [['josample.app', '644']]);
    assert.equal(await page.locator('#records a').getAttribute('download'), 'josample.app');
    assert.equal(await page.locator('#again').isVisible(), true);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('back to the system ends on the blank screen found at start', async () => {
    const { context, page, problems } = await openPage(session);
    let downloads = 0;
    page.on('download', () => ++downloads);
    await sleep(kMenuUpMs);
    await pressKeys(page, ['ArrowDown', 'Enter'], 90);
    assert.equal(await waitForEnd(page), 0);
    const sim = simRun(keyScript(['ArrowDown', 'Enter']));
    assert.equal(sim.exitCode, 0);
    assert.deepEqual([sim.json.cursor.column, sim.json.cursor.row], [1, 1]);
    assert.ok(sim.json.text.every((line) => line.trim() === ''), 'the screen found at start is blank');
    await assertScreenMatches(page, sim);
    assert.equal(downloads, 0);
    assert.deepEqual(problems, []);

    // Starting again runs the program anew, from the title menu.
    await page.click('#again');
    await page.waitForFunction(() => Tovaskel.state.runs === 2 && Tovaskel.state.exitCode === null);
    assert.equal(await page.locator('#again').isVisible(), false);
    await sleep(kMenuUpMs);
    await pressKeys(page, ['ArrowDown', 'Enter'], 90);
    assert.equal(await waitForEnd(page), 0);
    await assertScreenMatches(page, sim);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a run that was started again is let go, with the memory of its program', async () => {
    const context = await session.browser.newContext({ viewport: { width: 1500, height: 900 } });
    // A weak reference to each instance of the program, as the page makes it.
    await context.addInitScript(() => {
      let factory;
      window.instancesMade = [];
      Object.defineProperty(window, 'TovaskelApply', {
        configurable: true,
        get: () => factory,
        set: (made) => {
          factory = (settings) => {
            const instance = made(settings);
            instance.then((m) => window.instancesMade.push(new WeakRef(m)));
            return instance;
          };
        },
      });
    });
    const page = await context.newPage();
    await page.goto(session.url + '?seed=8');
    for (let run = 1; run <= 2; ++run) {
      await page.waitForFunction((n) => Tovaskel.state.runs === n && Tovaskel.state.presents.length > 0, run);
      await sleep(kMenuUpMs);
      await pressKeys(page, ['ArrowDown', 'Enter'], 90);
      assert.equal(await waitForEnd(page), 0);
      if (run === 1) await page.click('#again');
    }
    const cdp = await context.newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    const alive = await page.evaluate(() => window.instancesMade.map((r) => r.deref() !== undefined));
    assert.deepEqual(alive, [false, true], 'the first run is gone, the one on the screen stays');
    await context.close();
  });

  test('keys typed 5 ms apart wait in the page and none is lost', async () => {
    const { context, page, problems } = await openPage(session);
    // Corrections, extended keys and letters of code page 437 among them, so
    // that a lost or reordered key changes the record.
    const form = keysOf('Jo Smaple', 'Backspace', 'Backspace', 'Backspace', 'Backspace', 'Backspace', 'ample', 'Enter',
      'jöß', 'ArrowLeft', 'F1', 'Enter', 'jo@example.org', 'Enter', '21', 'Enter', '555-0199', 'Home', 'Enter',
      'none', 'Delete', 'Enter', 'the £ club', 'Enter', '7', 'Enter',
      'abcdefghijklmnopqrstuvwxyz012345', 'Enter', 'é and ñ and ü', 'Enter', 'Escape');
    const record = await applyAndDownload(page, form, 5);
    const sim = simRun(keyScript(['Enter']) + `<wait:${kFormUpMs}>` + keyScript(form));
    assert.equal(record.name, 'jöß.app');
    assert.deepEqual(record.bytes, sim.file('jöß.app'));
    assert.equal(await waitForEnd(page), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a paste of 200 characters is typed in whole', async () => {
    const { context, page, problems } = await openPage(session);
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    const fields = ['Pat Pastewell', 'pasteöse', 'pat@example.org', '33', '555-0123', 'the paste club',
      'none at all', '12'];
    // The seven lines of the "why", 16 characters each, make 200 characters
    // in all with an Enter after every field (the last one saves).
    const why = 'every character of a paste must arrive, in the order that it was copied in, and not one may be lost';
    const whyLength = 200 - 15 - fields.join('').length;
    const whyText = why.padEnd(whyLength, '.').slice(0, whyLength);
    for (let i = 0; i < 7; ++i) fields.push(whyText.slice(i * 16, i * 16 + 16));
    const text = fields.join('\n') + '\n';
    assert.equal([...text].length, 200);
    const record = await applyAndDownload(page, async () => {
      await page.evaluate((t) => navigator.clipboard.writeText(t), text);
      await page.keyboard.press('Control+V');
    });
    const sim = simRun(keyScript(['Enter']) + `<wait:${kFormUpMs}>` + text.replace(/\n/g, '<enter>'));
    assert.equal(record.name, 'pasteöse.app');
    assert.deepEqual(record.bytes, sim.file('pasteöse.app'));
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the page in one file runs from the disk', async () => {
    const { webBuild } = await import('./harness.mjs');
    const context = await session.browser.newContext({ viewport: { width: 1500, height: 900 } });
    const page = await context.newPage();
    const problems = [];
    page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    await page.goto(`file://${webBuild}/tovaskel-apply.html?seed=8`);
    await page.waitForFunction(() => /^Title menu/.test(document.getElementById('now').textContent), null, { timeout: 10000 });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the browser's own keys are kept from it", async () => {
    // A viewport too small for the screen, so that the page could scroll.
    const { context, page, problems } = await openPage(session, '?seed=8', { width: 600, height: 300 });
    await page.evaluate(() => {
      window.keysSeen = [];
      window.stillHere = true;
      window.addEventListener('keydown', (e) => keysSeen.push([e.key, e.defaultPrevented]));
    });
    const address = page.url();
    const keys = ['Backspace', 'ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'PageDown', 'PageUp', 'End',
      'Home', 'Space', 'Tab', 'Shift+Tab', 'F1', 'F3', 'F5', 'F6', 'F7', 'F10', 'F11', 'F12', 'Escape', 'Enter'];
    for (const k of keys) await page.keyboard.press(k);
    await sleep(200);
    const seen = await page.evaluate(() => keysSeen);
    const pressed = keys.flatMap((k) => (k === 'Shift+Tab' ? ['Shift', 'Tab'] : [k === 'Space' ? ' ' : k]));
    assert.deepEqual(seen.map(([key]) => key), pressed);
    for (const [key, prevented] of seen) assert.ok(prevented, `${key} was left to the browser`);
    assert.equal(page.url(), address);
    assert.equal(await page.evaluate(() => window.stillHere), true, 'the page was not loaded again');
    assert.deepEqual(await page.evaluate(() => [scrollX, scrollY, document.scrollingElement.scrollTop]), [0, 0, 0]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'Tab did not move the focus');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('key events become the PC keyboard codes', async () => {
    const { context, page, problems } = await openPage(session);
    const cases = [
      [{ key: 'a' }, [97]],
      [{ key: 'A', shiftKey: true }, [65]],
      [{ key: ' ' }, [32]],
      [{ key: '~' }, [126]],
      [{ key: 'ö' }, [0x94]],
      [{ key: 'é' }, [0x82]],
      [{ key: '£' }, [0x9c]],
      [{ key: 'ß' }, [0xe1]],
      [{ key: 'Ω' }, [0xea]],
      [{ key: '½' }, [0xab]],
      [{ key: '€' }, []],  // not in code page 437: dropped
      [{ key: '☃' }, []],
      [{ key: '@', ctrlKey: true, altKey: true, modifierAltGraph: true }, [64]],
      [{ key: 'Enter' }, [13]],
      [{ key: 'Backspace' }, [8]],
      [{ key: 'Escape' }, [27]],
      [{ key: 'Tab' }, [9]],
      [{ key: 'Tab', shiftKey: true }, [0, 15]],
      [{ key: 'ArrowUp' }, [0, 72]],
      [{ key: 'ArrowDown' }, [0, 80]],
      [{ key: 'ArrowLeft' }, [0, 75]],
      [{ key: 'ArrowRight' }, [0, 77]],
      [{ key: 'ArrowUp', shiftKey: true }, [0, 72]],
      [{ key: 'Home' }, [0, 71]],
      [{ key: 'End' }, [0, 79]],
      [{ key: 'PageUp' }, [0, 73]],
      [{ key: 'PageDown' }, [0, 81]],
      [{ key: 'Insert' }, [0, 82]],
      [{ key: 'Delete' }, [0, 83]],
      ...Array.from({ length: 10 }, (_, i) => [{ key: `F${i + 1}` }, [0, 59 + i]]),
      [{ key: 'F11' }, [0, 133]],
      [{ key: 'F12' }, [0, 134]],
      [{ key: 'Shift', shiftKey: true }, []],  // the page's, but no code
      [{ key: 'CapsLock' }, []],
      // Left to the browser: its shortcuts, dead keys and input methods.
      [{ key: 'v', ctrlKey: true }, null],
      [{ key: 'c', ctrlKey: true }, null],
      [{ key: 'r', metaKey: true }, null],
      [{ key: 'ArrowLeft', altKey: true }, [0, 155]],
      [{ key: 'Control', ctrlKey: true }, null],
      [{ key: 'Dead' }, null],
      [{ key: 'Process' }, null],
      [{ key: 'a', isComposing: true }, null],
    ];
    const got = await page.evaluate((all) => all.map(([init]) => Tovaskel.codesOfEvent(init)), cases);
    cases.forEach(([init, want], i) => assert.deepEqual(got[i], want, JSON.stringify(init)));
    // Pasted text: line ends of every kind as Enter, tabs as Tab, other
    // control characters dropped.
    const pasted = await page.evaluate(() => Tovaskel.pressesOfText('a\r\nb\rc\nd\te\u0007f'));
    assert.deepEqual(pasted, [{ char: 97 }, { code: 13 }, { char: 98 }, { code: 13 }, { char: 99 }, { code: 13 },
      { char: 100 }, { code: 9 }, { char: 101 }, { char: 102 }]);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("a BEL's two tones, as the program times them, sound at 400 and 300 Hz", async () => {
    const { context, page, problems } = await openPage(session);
    // The program's own schedule of the speaker for a BEL, from the
    // simulation driver's trace in virtual time.
    const { execFileSync } = await import('node:child_process');
    const { writeFileSync, mkdtempSync, readFileSync } = await import('node:fs');
    const { join } = await import('node:path');
    const { tmpdir } = await import('node:os');
    const { simBinary } = await import('./harness.mjs');
    const dir = mkdtempSync(join(tmpdir(), 'tovaskel-bel-'));
    writeFileSync(join(dir, 'bel.ans'), '\x07');
    execFileSync(simBinary, ['--ansi', 'bel.ans', '--trace', 'out.trace'], { cwd: dir });
    const schedule = readFileSync(join(dir, 'out.trace'), 'utf8').split('\n')
      .map((line) => line.match(/^(\d+) (StartTone (\d+)|StopTone)$/))
      .filter(Boolean)
      .map((m) => [Number(m[1]), m[3] ? Number(m[3]) : 0]);
    assert.deepEqual(schedule.map(([, hz]) => hz), [400, 300, 0]);
    const start = schedule[0][0];
    const tones = schedule.map(([ms, hz]) => [(ms - start) / 1000, hz]);
    assert.deepEqual(tones.map(([t]) => t), [0, 0.15, 0.25]);

    const measured = await page.evaluate(async (events) => {
      const rate = 48000;
      const context = new OfflineAudioContext(1, rate * 1.0, rate);
      const speaker = new Tovaskel.Speaker();
      speaker.attach(context);
      for (const [t, hz] of events) speaker.tone(hz, t);
      speaker.bell(896, 31 / 64, 0.3);  // the PC's beep, as the host gives it
      const samples = (await context.startRendering()).getChannelData(0);
      // The same with the switch on the page at off.
      const mutedContext = new OfflineAudioContext(1, rate * 0.5, rate);
      const muted = new Tovaskel.Speaker();
      muted.setMuted(true);
      muted.attach(mutedContext);
      for (const [t, hz] of events) muted.tone(hz, t);
      muted.bell(896, 31 / 64, 0.3);
      const mutedLoudest = (await mutedContext.startRendering()).getChannelData(0).reduce((m, v) => Math.max(m, Math.abs(v)), 0);
      // Frequency from the rising zero crossings between two times; loudness
      // as the largest sample.
      const span = (from, to) => {
        let rises = [];
        let loudest = 0;
        for (let i = Math.round(from * rate) + 1; i < Math.round(to * rate); ++i) {
          loudest = Math.max(loudest, Math.abs(samples[i]));
          if (samples[i - 1] < 0 && samples[i] >= 0) rises.push(i);
        }
        const hz = rises.length > 1 ? (rises.length - 1) * rate / (rises[rises.length - 1] - rises[0]) : 0;
        return { hz, loudest };
      };
      return {
        first: span(0.005, 0.145),
        second: span(0.155, 0.245),
        after: span(0.255, 0.295),
        bell: span(0.305, 0.78),
        afterBell: span(0.79, 1.0),
        mutedLoudest,
      };
    }, tones);
    const near = (value, want) => Math.abs(value - want) <= want * 0.01;
    assert.ok(near(measured.first.hz, 400), `first tone at ${measured.first.hz} Hz`);
    assert.ok(near(measured.second.hz, 300), `second tone at ${measured.second.hz} Hz`);
    assert.ok(measured.first.loudest > 0.01 && measured.second.loudest > 0.01);
    assert.equal(measured.after.loudest, 0, 'silence after StopTone');
    assert.ok(near(measured.bell.hz, 896), `the console's bell at ${measured.bell.hz} Hz`);
    assert.ok(measured.bell.loudest > 0.01, 'the bell sounds its 31/64 s');
    assert.equal(measured.afterBell.loudest, 0, 'and then stops');
    assert.equal(measured.mutedLoudest, 0, 'muted, the speaker is silent');
    assert.deepEqual(problems, []);
    await context.close();
  });
});
