// The web page's figures: its size as a server sends it gzipped, and, measured
// in headless Chromium on the page's own clock, the time from the load event
// to the first picture and to the title menu, the scrolling message's frame
// period and the fade in at start. Usage: node web/bench.mjs (after
// scripts/web.sh --build-only).
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { openPage, sleep, startBrowser, webBuild } from './tests/harness.mjs';

const kSizeGoal = 100 * 1024;
const kFirstFrameGoalMs = 300;
const kFramePeriodMs = 120, kFadeMs = 640, kTolerance = 0.02;
const kFadeSteps = 64;
const kPeriods = 100;

const rows = [];
const row = (figure, measured, goal = '', met = null) => rows.push({ figure, measured, goal, met });
const section = (title) => rows.push({ title });
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KiB';

section('Size (gzip -9, as a server would send it)');
let pageBytes = 0;
// The pieces are named by their content's hash: shown by their plain names.
const pieces = readdirSync(webBuild).filter((f) => f !== 'tovaskel-apply.html').sort();
for (const plain of ['index.html', 'page.js', 'tovaskel-apply.js', 'tovaskel-apply.wasm']) {
  const dot = plain.lastIndexOf('.');
  const pattern = new RegExp(`^${plain.slice(0, dot).replace('.', '\\.')}(\\.[0-9a-f]{12})?\\${plain.slice(dot)}$`);
  const file = pieces.find((f) => pattern.test(f));
  const gz = gzipSync(readFileSync(join(webBuild, file)), { level: 9 }).length;
  pageBytes += gz;
  row(`  ${plain}`, kb(gz));
}
row('the page, all four files', kb(pageBytes), '<= 100 KiB', pageBytes <= kSizeGoal);
const single = gzipSync(readFileSync(join(webBuild, 'tovaskel-apply.html')), { level: 9 }).length;
row('the page in one file (tovaskel-apply.html)', kb(single), '<= 100 KiB', single <= kSizeGoal);

section('Timing (headless Chromium, the page\'s clock, --seed 8: no wipe at start)');
const session = await startBrowser();
try {
  const loads = [], firsts = [], menus = [];
  let periods = [], fades = [];
  for (let run = 0; run < 5; ++run) {
    const { context, page } = await openPage(session);
    await page.waitForFunction(() => Tovaskel.state.loadAt !== null);
    // The last run waits for 100 message frames; the others for the menu.
    await sleep(run === 4 ? 2000 + (kPeriods + 5) * kFramePeriodMs : 2000);
    const { loadAt, presents } = await page.evaluate(() => Tovaskel.state);
    await context.close();
    firsts.push(presents[0].t - loadAt);
    // The fade in: the presents of levels 1-63 (and 0 where it was not on the
    // screen), each with a DAC of its own.
    let first = -1, last = -1;
    for (let i = 1; i < presents.length; ++i) {
      if (presents[i].dac !== presents[i - 1].dac) {
        if (first < 0) first = i;
        last = i;
      } else if (first >= 0) {
        break;
      }
    }
    if (first < 0 || last - first + 1 < kFadeSteps - 1) throw new Error(`no fade in seen (${last - first + 1} steps)`);
    const steps = [];
    for (let i = first + 1; i <= last; ++i) steps.push(presents[i].t - presents[i - 1].t);
    // 64 steps of a level each: those seen between the presents (from level 0
    // when black was not on the screen already, else from level 1), and the
    // rest at their median.
    const step = median(steps);
    fades.push(presents[last].t - presents[first].t + (kFadeSteps - steps.length) * step);
    menus.push(presents[last].t + step - loadAt);
    if (run === 4) {
      // The message's frames: the presents after the fade, each a step of
      // the text, with the DAC as the fade left it.
      const frames = presents.slice(last + 1).filter((p, i, all) => i > 0 && p.cells !== all[i - 1].cells);
      for (let i = 1; i < frames.length && periods.length < kPeriods; ++i) periods.push(frames[i].t - frames[i - 1].t);
    }
  }
  const spread = (xs) => `${median(xs).toFixed(1)} ms (${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)})`;
  row('load event to the first picture, 5 loads', spread(firsts), '<= 300 ms', median(firsts) <= kFirstFrameGoalMs);
  row('load event to the title menu, 5 loads', spread(menus));
  row(`message frame period, ${periods.length} frames`, spread(periods), '120 ms +- 2 %',
    periods.length === kPeriods && Math.abs(median(periods) - kFramePeriodMs) <= kFramePeriodMs * kTolerance);
  row('fade in at start, pause 10, 5 loads', spread(fades), '640 ms +- 2 %',
    fades.every((f) => Math.abs(f - kFadeMs) <= kFadeMs * kTolerance));
} finally {
  await session.close();
}

const width = 52;
console.log(`  ${'figure'.padEnd(width)} ${'measured'.padStart(24)}  ${'goal'.padEnd(15)} met`);
for (const r of rows) {
  if (r.title) console.log(r.title);
  else console.log(`  ${r.figure.padEnd(width)} ${r.measured.padStart(24)}  ${r.goal.padEnd(15)} ${r.met === null ? '' : r.met ? 'yes' : 'NO'}`);
}
