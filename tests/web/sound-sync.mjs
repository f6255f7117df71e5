// The page's sound against its picture, for scripts/lib/sound_sync.py: the page opened in a
// browser whose sound goes to the PulseAudio named by PULSE_SERVER, started with a click as a
// person does, and the wall-clock moment each frame was drawn with its show time, from the start
// to show time --to.
//
//   node sound-sync.mjs --url http://127.0.0.1:PORT/ --browser chromium|firefox --path EXE
//                       --to SECONDS --out FRAMES.json [--size WxH]
// --size: the browser's window (default 800x600); a larger one makes every frame slower to draw.
import fs from 'node:fs';
import { parseArgs } from 'node:util';
import { launchBrowser } from './browsers.mjs';

const { values: args } = parseArgs({ options: {
  url: { type: 'string' }, browser: { type: 'string', default: 'chromium' },
  path: { type: 'string' }, to: { type: 'string', default: '20' }, out: { type: 'string' },
  size: { type: 'string', default: '800x600' } } });
const [width, height] = args.size.split('x').map(Number);
if (!(width > 0 && height > 0)) throw new Error(`--size ${args.size}: not WIDTHxHEIGHT`);
const until = Number(args.to);
// Generous limits for a loaded machine; every wait is on a condition.
const LOAD_LIMIT = 120e3;

const browser = await launchBrowser(args.browser, args.path, { sound: true, width, height });
try {
  const page = await browser.newPage();
  // Each frame callback the page hands the browser is wrapped: when a frame has been drawn in it,
  // the moment it was done and the frame's show time are kept, and for telling the lag's parts
  // apart the moment the callback began with the music position the program read then.
  await page.evaluateOnNewDocument(() => {
    const log = window.lfFrameLog = [];
    const request = window.requestAnimationFrame.bind(window);
    let seen = 0;
    window.requestAnimationFrame = (callback) => request((stamp) => {
      const lf = window.lumenfair;
      const live = lf && lf.started && window.Module && Module._lf_frames;
      const began = performance.timeOrigin + performance.now();
      const music = live ? lf.musicSeconds() : 0;
      callback(stamp);
      if (live) {
        const frames = lf.frames();
        if (frames !== seen) {
          seen = frames;
          log.push([performance.timeOrigin + performance.now(), lf.showSeconds(), began, music]);
        }
      }
    });
  });
  await page.goto(args.url, { waitUntil: 'load', timeout: LOAD_LIMIT });
  await page.waitForFunction(() => window.lumenfair && window.lumenfair.ready,
    { timeout: LOAD_LIMIT, polling: 100 });
  // Firefox's WebDriver BiDi now and then never answers for a click (input.performActions) on a
  // loaded machine: the show starting is what counts, whether the answer comes or not.
  page.click('#start').catch(() => {});
  await page.waitForFunction(() => window.lumenfair.started, { timeout: LOAD_LIMIT, polling: 100 });
  await page.waitForFunction((t) => window.lumenfair.started && window.lumenfair.frames() > 0 &&
      window.lumenfair.showSeconds() >= t, { timeout: (until + 120) * 1000, polling: 200 }, until);
  const frames = await page.evaluate(() => window.lfFrameLog);
  fs.writeFileSync(args.out, JSON.stringify(frames));
  console.log(`  ${frames.length} frames logged up to show time ${until} s`);
} finally {
  await browser.close();
}
