// Takes docs/web.png: the page in headless Chromium after an application,
// the closing screen with the record's link beside it.
// Usage: node web/screenshot.mjs [OUT.png] (after scripts/web.sh --build-only)
import { join } from 'node:path';

import { keysOf, openPage, pressKeys, repo, sleep, startBrowser } from './tests/harness.mjs';

const out = process.argv[2] || join(repo, 'docs/web.png');
const session = await startBrowser();
try {
  const { page } = await openPage(session, '?seed=8', { width: 800, height: 470 });
  await sleep(2000);
  await page.keyboard.press('Enter');
  await sleep(2000);
  await pressKeys(page, keysOf('Jo Sample', 'Enter', 'josample', 'Escape'), 60);
  await page.waitForFunction(() => Tovaskel.state.exitCode !== null, null, { timeout: 30000 });
  await page.screenshot({ path: out });
  console.log(`wrote ${out}`);
} finally {
  await session.close();
}
