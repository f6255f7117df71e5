// Frames per second of bench/web-fill/index.html in headless Chromium on SwiftShader, or with
// BROWSER=firefox in Firefox ESR (under a virtual X server, uncapped as bench/web-fps.sh counts
// the page), for each query given:
//   node bench/web-fill/measure.mjs URL SECONDS QUERY... (e.g. "passes=6&readback=1")
// passes=0 only clears and presents: the browser's own cost of a frame, which no page avoids.
import { createRequire } from 'node:module';
import { launchBrowser } from '../../tests/web/browsers.mjs';

const require = createRequire(new URL('../../tests/web/', import.meta.url));
const puppeteer = require('puppeteer-core');
const [url, seconds, ...queries] = process.argv.slice(2);
const browser = process.env.BROWSER === 'firefox'
  ? await launchBrowser('firefox', process.env.FIREFOX, { uncapped: true })
  : await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--window-size=800,600', '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding'],
    defaultViewport: { width: 800, height: 600 },
  });
for (const query of queries) {
  const page = await browser.newPage();
  await page.goto(`${url}?${query}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.fill && window.fill.frames() > 5, { polling: 100 });
  const start = await page.evaluate(() => [performance.now(), window.fill.frames()]);
  await page.waitForFunction((t0, s) => performance.now() - t0 > s * 1000,
    { polling: 200, timeout: (Number(seconds) + 60) * 1000 }, start[0], Number(seconds));
  const end = await page.evaluate(() => [performance.now(), window.fill.frames()]);
  const fps = (end[1] - start[1]) / ((end[0] - start[0]) / 1000);
  console.log(`${query}: ${fps.toFixed(1)} fps (${(1000 / fps).toFixed(2)} ms a frame)`);
  await page.close();
}
await browser.close();
