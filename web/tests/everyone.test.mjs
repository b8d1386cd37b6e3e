// The page as its many users meet it, in Chromium: on a phone with only the
// on-screen keys and a soft keyboard; at every pixel ratio and window size,
// each dot a whole square of device pixels; with a keyboard and no mouse;
// through a screen reader's tree; and with a paste far larger than the form.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { decodePng, keyScript, keysOf, openPage, sleep, simRun, startBrowser } from './harness.mjs';

const kMenuUpMs = 2000;
const kFormUpMs = 2000;

const kWorkedExample = ['Jo Sample', 'josample', 'none', '19', '555-0142', 'none', 'a local club', '4',
  'I like to draw ANSI art', 'and want to learn more.'];

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

// The form is up, its first field waiting, once the live region says so: it
// speaks only when the screen has stood still, after the wipe and the fade.
async function waitForForm(page) {
  await page.waitForFunction(() => document.getElementById('now').textContent === 'realname: (empty)', null,
                             { timeout: 30000 });
}

async function waitForEnd(page, timeoutMs = 30000) {
  await page.waitForFunction(() => Tovaskel.state.exitCode !== null, null, { timeout: timeoutMs });
  return page.evaluate(() => Tovaskel.state.exitCode);
}

// The record's bytes as the page offers them, through its link.
async function offeredRecord(page) {
  await page.waitForFunction(() => document.querySelector('#records a') !== null, null, { timeout: 30000 });
  return page.evaluate(async () => {
    const link = document.querySelector('#records a');
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return { name: link.download, bytes: [...bytes] };
  });
}

function workedExampleRecord() {
  const form = keysOf(...kWorkedExample.slice(0, -1).flatMap((answer) => [answer, 'Enter']), kWorkedExample.at(-1), 'Escape');
  return simRun(keyScript(['Enter']) + `<wait:${kFormUpMs}>` + keyScript(form)).file('josample.app');
}

// ---- Soft keyboards, as the page receives them -----------------------------

// An Android keyboard: keydown 229 with no key, then the input event that
// says what it did.
async function android(page, inputType, data = null) {
  await page.evaluate(([type, text]) => {
    const typing = document.getElementById('typing');
    typing.dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified', bubbles: true, cancelable: true }));
    typing.dispatchEvent(new InputEvent('beforeinput', { inputType: type, data: text, bubbles: true, cancelable: true }));
    typing.dispatchEvent(new KeyboardEvent('keyup', { key: 'Unidentified', bubbles: true }));
  }, [inputType, data]);
}

// A word composed in steps (the keyboard's suggestions may shorten it on the
// way), then committed.
async function compose(page, steps) {
  await page.evaluate((values) => {
    const typing = document.getElementById('typing');
    typing.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
    for (const value of values) {
      typing.value = value;
      typing.dispatchEvent(new InputEvent('input', { inputType: 'insertCompositionText', data: value, isComposing: true, bubbles: true }));
    }
    typing.dispatchEvent(new CompositionEvent('compositionend', { data: values.at(-1), bubbles: true }));
  }, steps);
}

const kPhones = [
  { name: '390 x 844', viewport: { width: 390, height: 844 }, device: { hasTouch: true, isMobile: true, deviceScaleFactor: 3 } },
  { name: '412 x 915', viewport: { width: 412, height: 915 }, device: { hasTouch: true, isMobile: true, deviceScaleFactor: 2.625 } },
];

describe('on a phone', () => {
  test('the on-screen keys are large, below the picture, and the typing area does not zoom', async () => {
    for (const phone of kPhones) {
      const { context, page, problems } = await openPage(session, '?seed=8', phone.viewport, phone.device);
      const layout = await page.evaluate(() => ({
        screen: document.getElementById('screen').getBoundingClientRect().toJSON(),
        keys: [...document.querySelectorAll('#touch button')].map((b) => [b.textContent, b.getBoundingClientRect().toJSON()]),
        hint: document.getElementById('hint').checkVisibility() ? document.getElementById('hint').textContent : null,
        font: parseFloat(getComputedStyle(document.getElementById('typing')).fontSize),
        width: innerWidth,
      }));
      assert.equal(layout.keys.length, 8, phone.name);
      for (const [label, r] of layout.keys) {
        assert.ok(r.width >= 44 && r.height >= 44, `${phone.name}: ${label} is ${r.width} x ${r.height}`);
        assert.ok(r.top >= layout.screen.bottom, `${phone.name}: ${label} is below the picture`);
        assert.ok(r.left >= 0 && r.right <= layout.width, `${phone.name}: ${label} is on the page`);
      }
      assert.match(layout.hint, /tap the screen/i);
      assert.ok(layout.font >= 16, `the typing area's font is ${layout.font} px`);
      assert.deepEqual(await layoutShifts(page), [], `${phone.name}: nothing moved as the page loaded`);

      // The soft keyboard up (the visual viewport shortened to 300 px, at
      // 120 px down the page): the picture and the keys fit into what shows.
      const shown = await page.evaluate(async () => {
        const viewport = window.visualViewport;
        Object.defineProperty(viewport, 'height', { get: () => 300, configurable: true });
        Object.defineProperty(viewport, 'offsetTop', { get: () => 120, configurable: true });
        viewport.dispatchEvent(new Event('resize'));
        await new Promise((r) => requestAnimationFrame(() => r()));
        const rects = ['screen', 'touch'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON());
        return { screen: rects[0], touch: rects[1] };
      });
      assert.ok(shown.screen.top >= 120 && shown.touch.bottom <= 420 + 0.5, `${phone.name}: ${JSON.stringify(shown)}`);
      assert.ok(shown.screen.height > 0 && shown.screen.bottom <= shown.touch.top + 0.5);
      assert.deepEqual(problems, []);
      await context.close();
    }
  });

  test('with a mouse too, the keys come with the first touch', async () => {
    const { context, page, problems } = await openPage(session, '?seed=8', { width: 1280, height: 800 });
    const visible = () => page.evaluate(() => ['touch', 'hint', 'keyhint'].map((id) => document.getElementById(id).checkVisibility()));
    assert.deepEqual(await visible(), [false, false, true]);
    await page.evaluate(() => document.getElementById('stage').dispatchEvent(
      new PointerEvent('pointerdown', { pointerType: 'touch', bubbles: true })));
    assert.deepEqual(await visible(), [true, true, false]);
    const fit = await page.evaluate(() => Tovaskel.state.fit);
    const keysTop = await page.evaluate(() => document.getElementById('touch').getBoundingClientRect().top);
    assert.ok((fit.top + fit.height) / fit.dpr <= keysTop, 'the picture is fitted above the keys');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the worked example with the on-screen keys and a soft keyboard only', async () => {
    const phone = kPhones[0];
    const { context, page, problems } = await openPage(session, '?seed=8', phone.viewport, phone.device);
    await sleep(kMenuUpMs);
    await page.tap('#stage');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'a tap on the picture gives the soft keyboard');
    await page.tap('#touch [data-key=Enter]');
    assert.equal(await page.locator('#hint').isVisible(), false, 'the hint goes with the first key');
    await waitForForm(page);
    const enter = () => page.tap('#touch [data-key=Enter]');
    // The name composed, shortened by a suggestion on the way.
    await compose(page, ['Jo', 'Jo Sa', 'Jo S', 'Jo Sample']);
    await enter();
    // The handle with a slip taken back by the Android route.
    await android(page, 'insertText', 'josampel');
    await android(page, 'deleteContentBackward');
    await android(page, 'deleteContentBackward');
    await android(page, 'insertText', 'le');
    await android(page, 'insertLineBreak');
    for (const answer of kWorkedExample.slice(2, -1)) {
      await page.keyboard.insertText(answer);
      await enter();
    }
    await page.keyboard.insertText(kWorkedExample.at(-1));
    await page.tap('#touch [data-key=Escape]');
    const record = await offeredRecord(page);
    assert.equal(record.name, 'josample.app');
    assert.deepEqual(Buffer.from(record.bytes), workedExampleRecord());
    assert.equal(await waitForEnd(page), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('"back 2 dos" with the on-screen Down and Enter', async () => {
    const phone = kPhones[1];
    const { context, page, problems } = await openPage(session, '?seed=8', phone.viewport, phone.device);
    await sleep(kMenuUpMs);
    await page.tap('#touch [data-key=ArrowDown]');
    await sleep(200);
    await page.tap('#touch [data-key=Enter]');
    assert.equal(await waitForEnd(page), 0);
    // The blank screen found at start, told once it has stood still.
    await page.waitForFunction(() => document.getElementById('screen-text').textContent.trim() === '', null, { timeout: 5000 });
    assert.equal(await page.evaluate(() => Tovaskel.state.records.length), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

// The layout shifts the page has made so far, with what moved.
function layoutShifts(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const shifts = [];
    const observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        shifts.push(`${e.value} at ${Math.round(e.startTime)} ms: ${e.sources.map((s) => s.node && (s.node.id || s.node.nodeName)).join(', ')}`);
      }
    });
    observer.observe({ type: 'layout-shift', buffered: true });
    setTimeout(() => { observer.disconnect(); resolve(shifts); }, 100);
  }));
}

describe('before and without the program', () => {
  test('the picture has its size before it is first shown: nothing moves', async () => {
    const { context, page, problems } = await openPage(session, '?seed=8', { width: 1280, height: 800 });
    await sleep(500);
    assert.deepEqual(await layoutShifts(page), []);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('with JavaScript off, the page says so in the middle, readably', async () => {
    const context = await session.browser.newContext({ javaScriptEnabled: false, viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(session.url);
    const told = page.locator('.nojs p');
    assert.match(await told.textContent(), /needs JavaScript[\s\S]*terminal/);
    const box = await told.boundingBox();
    assert.ok(Math.abs(box.x + box.width / 2 - 640) < 20 && Math.abs(box.y + box.height / 2 - 400) < 20, JSON.stringify(box));
    assert.ok(parseFloat(await told.evaluate((e) => getComputedStyle(e).fontSize)) >= 16);
    await context.close();
  });
});

// ---- Sharpness ------------------------------------------------------------

// The rectangle of the screen's dots that the checks look at: the menu's
// items and the logo above them (the message row changes all the time).
const kClip = { x: 243, y: 144, width: 198, height: 112 };

describe('dots whole in device pixels', () => {
  const kRatios = [1, 1.25, 1.5, 2, 3];
  const kSizes = [[320, 240], [640, 480], [800, 600], [1280, 800], [1920, 1080], [3840, 2160]];

  test('every dot is a whole square of device pixels where one fits, and none is dropped where not', async () => {
    for (const dpr of kRatios) {
      const { context, page, problems } = await openPage(session, '?seed=8', { width: kSizes[0][0], height: kSizes[0][1] },
        { deviceScaleFactor: dpr });
      await page.waitForFunction(() => /^Title menu/.test(document.getElementById('now').textContent));
      // Up to an 8K display's device pixels.
      for (const [width, height] of kSizes.filter(([w]) => w * dpr <= 7680)) {
        await page.setViewportSize({ width, height });
        await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
        await sleep(50);
        const where = `${width} x ${height} at ${dpr}`;
        const fit = await page.evaluate(() => {
          const stage = document.getElementById('stage');
          const r = document.getElementById('screen').getBoundingClientRect();
          return { ...Tovaskel.state.fit, stageWidth: stage.clientWidth, stageHeight: stage.clientHeight, rect: r.toJSON() };
        });
        const room = Math.min((fit.stageWidth * dpr) / 720, (fit.stageHeight * dpr) / 400);
        // On the screen at whole device pixels, the size it says.
        for (const [css, device] of [[fit.rect.x, fit.left], [fit.rect.y, fit.top], [fit.rect.width, fit.width], [fit.rect.height, fit.height]]) {
          assert.ok(Math.abs(css * dpr - device) < 0.05, `${where}: ${css} CSS px is not ${device} device px`);
        }
        if (room >= 1) {
          assert.equal(fit.scale, Math.floor(room), `${where}: the largest whole scale that fits`);
          assert.deepEqual([fit.width, fit.height], [720 * fit.scale, 400 * fit.scale], where);
          await assertWholeDots(page, fit, dpr, where);
        } else {
          assert.equal(fit.sharp, false, where);
          assert.ok(fit.width <= fit.stageWidth * dpr + 0.5 && fit.height <= fit.stageHeight * dpr + 0.5, `${where}: fits`);
          await assertNothingDropped(page, where);
        }
      }
      assert.deepEqual(problems, []);
      await context.close();
    }
  });
});

test('a change of the pixel ratio (zoom, another monitor) fits the picture again', async () => {
  const { context, page, problems } = await openPage(session, '?seed=8', { width: 1500, height: 900 });
  assert.equal(await page.evaluate(() => Tovaskel.state.fit.scale), 2);
  const cdp = await context.newCDPSession(page);
  for (const [dpr, scale] of [[2, 4], [1.25, 2], [1, 2]]) {
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1500, height: 900, deviceScaleFactor: dpr, mobile: false });
    await page.waitForFunction((d) => Tovaskel.state.fit.dpr === d, dpr);
    assert.equal(await page.evaluate(() => Tovaskel.state.fit.scale), scale, `at ${dpr}`);
  }
  assert.deepEqual(problems, []);
  await context.close();
});

// Each dot of the clip, on a screenshot in device pixels, is one colour over
// its whole square of scale x scale device pixels, and the squares together
// show the picture's dots (a dot drawn 1 and 2 pixels wide by turns would
// break both).
async function assertWholeDots(page, fit, dpr, where) {
  const k = fit.scale;
  // The screenshot's edges on whole CSS pixels that are whole device pixels
  // too at every ratio here (a multiple of 4 is, at 1.25 and 1.5 as well).
  const outward = (device, up) => (up ? Math.ceil : Math.floor)(device / dpr / 4) * 4;
  const x0 = outward(fit.left + kClip.x * k, false), y0 = outward(fit.top + kClip.y * k, false);
  const x1 = outward(fit.left + (kClip.x + kClip.width) * k, true), y1 = outward(fit.top + (kClip.y + kClip.height) * k, true);
  const shot = decodePng(await page.screenshot({ clip: { x: x0, y: y0, width: x1 - x0, height: y1 - y0 }, scale: 'device' }));
  const originX = Math.round(x0 * dpr), originY = Math.round(y0 * dpr);
  assert.ok(shot.width >= fit.left + (kClip.x + kClip.width) * k - originX, `${where}: the screenshot's width`);
  assert.ok(shot.height >= fit.top + (kClip.y + kClip.height) * k - originY, `${where}: the screenshot's height`);
  const pixel = (x, y) => shot.rgb.subarray((y * shot.width + x) * 3, (y * shot.width + x) * 3 + 3);
  let lit = 0;
  for (let dy = 0; dy < kClip.height; ++dy) {
    for (let dx = 0; dx < kClip.width; ++dx) {
      const left = fit.left + (kClip.x + dx) * k - originX, top = fit.top + (kClip.y + dy) * k - originY;
      const colour = pixel(left, top);
      if (colour[0] + colour[1] + colour[2] > 0) ++lit;
      for (let y = 0; y < k; ++y) {
        for (let x = 0; x < k; ++x) {
          const p = pixel(left + x, top + y);
          if (p[0] !== colour[0] || p[1] !== colour[1] || p[2] !== colour[2]) {
            assert.fail(`${where}: the dot at ${kClip.x + dx}, ${kClip.y + dy} is not one colour over its ${k} x ${k} pixels`);
          }
        }
      }
    }
  }
  assert.ok(lit > 1000, `${where}: the picture is there (${lit} lit dots)`);
}

// Shrunk, every lit dot of the picture lights the device pixel that holds
// its middle, and a pixel that covers only dark dots stays dark: no row or
// column of dots is left out. The canvas and the picture are read in one turn
// of the page.
async function assertNothingDropped(page, where) {
  const { width, height, shown: shownBase64, dots: dotsBase64 } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d', { willReadFrequently: true });
    context.drawImage(canvas, 0, 0);
    const shownDots = context.getImageData(0, 0, copy.width, copy.height).data;
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    return { width: canvas.width, height: canvas.height, shown: base64(shownDots), dots: base64(Tovaskel.picture()) };
  });
  const shown = Buffer.from(shownBase64, 'base64'), dots = Buffer.from(dotsBase64, 'base64');
  const lit = (a, i) => a[i] + a[i + 1] + a[i + 2] > 0;
  let lost = 0, made = 0;
  for (let sy = 0; sy < 400; ++sy) {
    for (let sx = 0; sx < 720; ++sx) {
      if (!lit(dots, (sy * 720 + sx) * 4)) continue;
      const x = Math.floor(((sx + 0.5) * width) / 720), y = Math.floor(((sy + 0.5) * height) / 400);
      if (!lit(shown, (y * width + x) * 4)) ++lost;
    }
  }
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (!lit(shown, (y * width + x) * 4)) continue;
      const x0 = (x * 720) / width, x1 = ((x + 1) * 720) / width, y0 = (y * 400) / height, y1 = ((y + 1) * 400) / height;
      let any = false;
      for (let sy = Math.floor(y0); sy < y1 && !any; ++sy) {
        for (let sx = Math.floor(x0); sx < x1 && !any; ++sx) any = lit(dots, (sy * 720 + sx) * 4);
      }
      if (!any) ++made;
    }
  }
  assert.equal(lost, 0, `${where}: ${lost} lit dots left no light`);
  assert.equal(made, 0, `${where}: ${made} pixels over dark dots are lit`);
}

// ---- Keyboard only ----------------------------------------------------------

describe('with a keyboard only', () => {
  test('Ctrl+F6 reaches the page\'s controls while the program runs; after it, Tab and Enter are the page\'s', async () => {
    const { context, page, problems } = await openPage(session);
    await sleep(kMenuUpMs);
    await page.keyboard.press('Control+F6');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sound');
    // Enter and Space now press the switch; the program gets neither.
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#sound').textContent(), 'Sound: off');
    await page.keyboard.press('Space');
    assert.equal(await page.locator('#sound').textContent(), 'Sound: on');
    await sleep(400);
    assert.match(await page.locator('#now').textContent(), /^Title menu/, 'the program is still on its menu');
    assert.equal(await page.evaluate(() => Tovaskel.queue.length), 0);
    // A click on the picture gives the keys back to the program.
    await page.click('#stage');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.equal(await waitForEnd(page), 0);

    // Ended: Tab walks the page's controls to "Start again", Enter runs it.
    await page.focus('#typing');
    const visited = [];
    for (let i = 0; i < 6 && visited.at(-1) !== 'again'; ++i) {
      await page.keyboard.press('Tab');
      visited.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
    }
    assert.equal(visited.at(-1), 'again', `Tab went ${visited.join(', ')}`);
    assert.ok(visited.includes('sound'));
    const ring = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notEqual(ring, 'none', 'the focus shows');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => Tovaskel.state.runs === 2 && Tovaskel.state.exitCode === null);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'the new run has the keys');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

// ---- Screen readers -----------------------------------------------------------

describe('for a screen reader', () => {
  test('the tree holds the menu and its choice, the field and its text, the closing words', async () => {
    const { context, page, problems } = await openPage(session);
    const now = () => page.locator('#now').textContent();
    const tree = () => page.locator('main').ariaSnapshot();
    await sleep(kMenuUpMs);
    assert.match(await tree(), /heading "tovaskel-apply[^"]*" \[level=1\]/);
    assert.match(await tree(), /Title menu: \[join tovaskel\] \(chosen\), \[back 2 dos!\]/);
    // The message scrolls on, but the live region is not told again.
    const changes = await page.evaluate(async () => {
      let n = 0;
      const observer = new MutationObserver((m) => { n += m.length; });
      observer.observe(document.getElementById('now'), { childList: true, characterData: true, subtree: true });
      await new Promise((r) => setTimeout(r, 1500));
      observer.disconnect();
      return n;
    });
    assert.equal(changes, 0, 'the live region changed while only the message moved');
    assert.match(await tree(), /Along the bottom of the screen a message scrolls by: welcome!/);
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => /back 2 dos!\] \(chosen\)/.test(document.getElementById('now').textContent));
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await waitForForm(page);
    assert.equal(await now(), 'realname: (empty)');
    await page.keyboard.type('Jo Sample');
    await page.waitForFunction(() => document.getElementById('now').textContent === 'realname: Jo Sample');
    await page.keyboard.press('Enter');
    await page.keyboard.type('jo');
    await page.waitForFunction(() => document.getElementById('now').textContent === 'handle: jo');
    assert.match(await tree(), /handle: jo/);
    assert.match(await tree(), /\[realname:Jo Sample·+\]/, 'the rows as text');
    await page.keyboard.press('Escape');
    await waitForEnd(page);
    await page.waitForFunction(() => /Good luck/.test(document.getElementById('now').textContent));
    const closing = await tree();
    assert.match(closing, /Thanks! Your answers are in the file <handle>\.app\. Send it to us:/);
    assert.match(closing, /Good luck, and keep on drawing!/);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

// ---- A long paste ---------------------------------------------------------------

describe('a long paste', () => {
  test('is cut to the room left in each field, after the keys still waiting', async () => {
    const { context, page, problems } = await openPage(session);
    // Three fields of 3, 2 and 2 characters; the euro sign is no character
    // of the PC's, so the program drops it and it takes no room.
    const cases = [
      // [keys waiting, pasted text, what is typed, characters left out]
      ['', 'abcd\nef\ngh\nij', 'abc\nef\ngh\n', 3],
      ['', 'a€bcd', 'abc', 1],
      ['x', 'abcd', 'ab', 2],
      ['xy\b', 'abcd', 'ab', 2],
      ['xyz\nq', 'abcd\nefg', 'a\nef', 4],
      ['\u001b', 'abc', '', 3],  // Esc saved the form
    ];
    const got = await page.evaluate((all) => all.map(([waiting, text]) => {
      const press = (c) => (c === '\n' ? { code: 13 } : c === '\b' ? { code: 8 } : c === '\u001b' ? { code: 27 } : { char: c.codePointAt(0) });
      const takes = (p) => !('char' in p && p.char === 0x20ac);
      const rooms = [3, 2, 2];
      const start = Tovaskel.formAfter({ field: 0, typed: 0 }, [...waiting].map(press), rooms, takes);
      const { kept, left } = Tovaskel.cutPaste(Tovaskel.pressesOfText(text), start, rooms, takes);
      return [kept.map((p) => ('code' in p ? '\n' : String.fromCodePoint(p.char))).join(''), left];
    }), cases);
    cases.forEach(([waiting, text, typed, left], i) => assert.deepEqual(got[i], [typed, left], JSON.stringify([waiting, text])));
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('100 KB is cut to what the form takes, typed in seconds, and the page says what was left out', async () => {
    const { context, page, problems } = await openPage(session);
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    // Lines longer than any field, far more of them than the form has.
    const line = (i) => `line ${i} ` + 'of a paste much longer than any field of the form could ever hold, '.repeat(3);
    const lines = [];
    for (let i = 1, size = 0; size < 100 * 1024; ++i) { lines.push(line(i)); size += line(i).length + 1; }
    const text = lines.join('\n');
    await sleep(kMenuUpMs);
    await page.keyboard.press('Enter');
    await waitForForm(page);
    await page.keyboard.type('Pa');  // typed before: the field has less room left
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
    const download = page.waitForEvent('download', { timeout: 60000 });
    const pastedAt = Date.now();
    await page.keyboard.press('Control+V');
    const record = readFileSync(await (await download).path());
    const seconds = (Date.now() - pastedAt) / 1000;
    if (process.env.TOVASKEL_SHOW_PASTE) console.log(`the record came ${seconds} s after the paste`);
    assert.ok(seconds < 20, `the record came ${seconds} s after the paste`);
    // What was cut is what the program would have dropped: the record is
    // the one that the whole paste gives.
    const sim = simRun(keyScript(['Enter']) + `<wait:${kFormUpMs}>` + 'Pa' + lines.slice(0, 15).join('<enter>') + '<enter>');
    const name = (await page.evaluate(() => Tovaskel.state.records[0].name));
    assert.deepEqual(record, sim.file(name));
    const leftOut = await page.evaluate(() => Tovaskel.state.pasteLeftOut);
    assert.ok(leftOut > 99000 && leftOut < text.length, `${leftOut} left out`);
    assert.match(await page.locator('#notice').textContent(), new RegExp(leftOut.toLocaleString('en')));
    assert.deepEqual(problems, []);
    await context.close();
  });
});
