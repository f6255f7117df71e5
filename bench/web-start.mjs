// The page's start in headless Chromium, for one or more builds of it side by side: how long the
// start click holds the page, how long from the click to the first frame of the show, the
// longest gap between frames over the first seconds of the show (and the longest stretch the
// music decoder took, where the page reports it), the WebAssembly heap and the download.
//
//   node web-start.mjs --chromium /usr/bin/chromium [--runs 3] [--show-seconds 10]
//                      NAME=URL=FOLDER [NAME=URL=FOLDER ...]
// Each build is opened `runs` times, the builds taking turns, so that a busy machine weighs on
// all of them alike; medians are printed, and the ratio of each build's to the first's.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { parseArgs } from 'node:util';

// puppeteer-core is installed for the web tests (npm ci in tests/web).
const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const { values: options, positionals } = parseArgs({ allowPositionals: true, options: {
  chromium: { type: 'string', default: '/usr/bin/chromium' },
  runs: { type: 'string', default: '3' }, 'show-seconds': { type: 'string', default: '10' } } });
const builds = positionals.map((a) => {
  const [name, url, folder] = a.split('=');
  return { name, url, folder, runs: [] };
});
if (!builds.length) throw new Error('no build named (NAME=URL=FOLDER)');
const runs = Number(options.runs);
const showSeconds = Number(options['show-seconds']);
const LIMIT = 180e3;

// Runs in the page: presses the start button and follows the frames that come of it.
async function startAndWatch(seconds) {
  const lf = window.lumenfair;
  const clickAt = performance.now();
  document.getElementById('start').click();
  const clickReturned = performance.now();
  // The first frame, seen from a task right after the frame callback that drew it; a page that
  // marks its own first frame says so more exactly.
  const firstFrame = await new Promise((resolve) => {
    const look = () => (lf.frames() > 0 ? resolve(performance.now()) : setTimeout(look, 1));
    look();
  });
  const gaps = await new Promise((resolve) => {
    let last = 0, longest = 0, over50 = 0;
    const tick = (now) => {
      if (last) {
        longest = Math.max(longest, now - last);
        if (now - last > 50) ++over50;
      }
      last = now;
      if (now - firstFrame < seconds * 1000) requestAnimationFrame(tick);
      else resolve({ longest, over50 });
    };
    requestAnimationFrame(tick);
  });
  const own = lf.startTimes ? lf.startTimes() : null;
  const decoding = lf.musicDecoding ? lf.musicDecoding() : null;
  return {
    clickHoldsMs: clickReturned - clickAt,
    clickToFirstFrameMs: own && own.firstFrame ? own.firstFrame - own.click
                                               : firstFrame - clickAt,
    longestFrameGapMs: gaps.longest,
    frameGapsOver50Ms: gaps.over50,
    longestDecodingMs: decoding ? decoding.longestMs : null,
    meanDecodingMs: decoding && decoding.steps ? decoding.totalMs / decoding.steps : null,
    decodedSeconds: decoding ? decoding.decodedSeconds : null,
    heapMiB: Module.HEAP8.buffer.byteLength / 1048576,
    frames: lf.frames(),
  };
}

function median(values) {
  const v = values.filter((x) => typeof x === 'number').sort((a, b) => a - b);
  if (!v.length) return null;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

const browser = await puppeteer.launch({
  executablePath: options.chromium,
  headless: true,
  protocolTimeout: LIMIT,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required', '--ignore-gpu-blocklist',
    '--window-size=800,600', '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
  defaultViewport: { width: 800, height: 600 },
});
try {
  for (let run = 0; run < runs; ++run) {
    for (const build of builds) {
      const page = await browser.newPage();
      const opened = Date.now();
      await page.goto(build.url, { waitUntil: 'load', timeout: LIMIT });
      await page.waitForFunction(() => window.lumenfair && window.lumenfair.ready,
        { timeout: LIMIT, polling: 10 });
      const readyMs = Date.now() - opened;
      const figures = await page.evaluate(startAndWatch, showSeconds);
      build.runs.push({ readyMs, ...figures });
      console.log(`${build.name} run ${run + 1}: ${JSON.stringify(build.runs.at(-1))}`);
      await page.close();
    }
  }
} finally {
  await browser.close();
}

const keys = ['readyMs', 'clickHoldsMs', 'clickToFirstFrameMs', 'longestFrameGapMs',
  'frameGapsOver50Ms', 'longestDecodingMs', 'meanDecodingMs', 'heapMiB'];
for (const build of builds) {
  build.median = Object.fromEntries(keys.map((k) => [k, median(build.runs.map((r) => r[k]))]));
  build.downloadBytes = fs.readdirSync(build.folder)
    .reduce((sum, f) => sum + fs.statSync(path.join(build.folder, f)).size, 0);
}
const first = builds[0];
const cell = (x) => (x === null ? 'n/a' : x.toFixed(2));
console.log(`\nmedians of ${runs} runs (${showSeconds} s of show each)`);
console.log(['figure', ...builds.map((b) => b.name),
  ...builds.slice(1).map((b) => `${b.name}/${first.name}`)].join('\t'));
for (const k of [...keys, 'downloadKiB']) {
  const value = (b) => (k === 'downloadKiB' ? b.downloadBytes / 1024 : b.median[k]);
  const ratios = builds.slice(1).map((b) =>
    value(b) !== null && value(first) ? (value(b) / value(first)).toFixed(3) : 'n/a');
  console.log([k, ...builds.map((b) => cell(value(b))), ...ratios].join('\t'));
}
