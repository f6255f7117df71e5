// The web build in headless Chromium, driven like a person: the page from a local server, a
// click on the start button, the music clock against the page's clock, Escape and the end fade,
// the frame rate the page reports, the console free of WebGL warnings, `?start`, the tab hidden
// twice for a while, the fullscreen answer and a browser without WebGL. (The picture itself is
// compared frame by frame with the desktop's by scripts/web-capture.sh.)
//
//   node show.mjs --url http://127.0.0.1:PORT/ --chromium /usr/bin/chromium --out DIR
//                 [--bench SECONDS [--bench-from 20]]
//   node show.mjs --url ... --browser firefox [--firefox /usr/bin/firefox-esr] --out DIR
//                 (Firefox needs a display: under a virtual X server)
// Writes DIR/result.json; --bench counts the frames drawn over SECONDS of the page's clock from
// show time --bench-from on. Exits non-zero when a step fails, naming it.
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import puppeteer from 'puppeteer-core';
import { launchBrowser } from './browsers.mjs';

const { values: args } = parseArgs({ options: {
  url: { type: 'string' }, out: { type: 'string' }, chromium: { type: 'string' },
  bench: { type: 'string' }, 'bench-from': { type: 'string' }, browser: { type: 'string' },
  firefox: { type: 'string' } } });
if (!args.url || !args.out) {
  console.error('usage: node show.mjs --url URL --out DIR [--chromium PATH | --browser firefox ' +
    '[--firefox PATH]] ' +
    '[--bench SECONDS [--bench-from T]]');
  process.exit(2);
}
const url = args.url;
const out = args.out;
const benchSeconds = Number(args.bench || 0);
const benchFrom = Number(args['bench-from'] || 20);
const chromium = args.chromium || '/usr/bin/chromium';
// Generous limits for a loaded machine; every wait is on a condition.
const LOAD_LIMIT = 120e3;
const STEP_LIMIT = 60e3;

const result = { steps: [] };

function step(name, detail) {
  result.steps.push({ name, ...detail });
  console.log(`  ok    ${name}${detail ? ' ' + JSON.stringify(detail) : ''}`);
}

const firefox = args.browser === 'firefox';
const browser = firefox ? await launchBrowser('firefox', args.firefox, { uncapped: benchSeconds > 0 }) : await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  protocolTimeout: 180e3,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required', '--ignore-gpu-blocklist',
    '--window-size=800,600', '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
  defaultViewport: { width: 800, height: 600 },
});
let failed = false;
try {
  const page = await browser.newPage();
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  page.on('pageerror', (e) => consoleLines.push('pageerror: ' + e.message));

  await page.goto(url, { waitUntil: 'load', timeout: LOAD_LIMIT });
  await page.waitForFunction(() => window.lumenfair && window.lumenfair.ready,
    { timeout: LOAD_LIMIT, polling: 100 });
  step('page loaded and ready');

  // A person clicks "No" (the show in the page) on the start panel.
  await page.click('#start');
  await page.waitForFunction(() => window.lumenfair.started && window.lumenfair.frames() > 0,
    { timeout: STEP_LIMIT, polling: 100 });
  step('started by a click');

  // The music position against the page's own clock over a stretch of the show.
  const first = await page.evaluate(() => [performance.now(), window.lumenfair.musicSeconds()]);
  await page.waitForFunction((t0) => performance.now() - t0 > 3000, { timeout: STEP_LIMIT, polling: 100 },
    first[0]);
  const second = await page.evaluate(() => [performance.now(), window.lumenfair.musicSeconds()]);
  const wall = (second[0] - first[0]) / 1000;
  const music = second[1] - first[1];
  result.musicRate = music / wall;
  if (!(music > 0.5 * wall && music < 1.5 * wall))
    throw new Error(`music position moved ${music.toFixed(2)} s in ${wall.toFixed(2)} s of page time`);
  step('music advances in real time', { wall, music });

  // The frame rate the page reports.
  await page.waitForFunction(() => window.lumenfair.fps > 0, { timeout: STEP_LIMIT, polling: 200 });
  if (benchSeconds > 0) {
    // Measured from a given show time on, where the desktop's figure is taken.
    await page.waitForFunction((t) => window.lumenfair.showSeconds() >= t,
      { timeout: (benchFrom + 60) * 1000 * 3, polling: 200 }, benchFrom);
    const start = await page.evaluate(() => [performance.now(), window.lumenfair.frames()]);
    // For a bench that measures something else over the same stretch of time.
    fs.writeFileSync(path.join(out, 'bench-started'), '');
    await page.waitForFunction((t0, s) => performance.now() - t0 > s * 1000,
      { timeout: (benchSeconds + 60) * 1000, polling: 200 }, start[0], benchSeconds);
    const end = await page.evaluate(() => [performance.now(), window.lumenfair.frames()]);
    result.benchFps = (end[1] - start[1]) / ((end[0] - start[0]) / 1000);
  }
  result.fps = await page.evaluate(() => window.lumenfair.fps);
  step('frame rate reported', { fps: result.fps, benchFps: result.benchFps });

  // Escape starts the fade; the page then shows the party's details.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.lumenfair.ended || window.lumenfair.ending(),
    { timeout: STEP_LIMIT, polling: 50 });
  step('Escape starts the fade');
  await page.waitForFunction(() => window.lumenfair.ended, { timeout: STEP_LIMIT, polling: 100 });
  const endText = await page.$eval('#end-panel', (e) => (e.hidden ? '' : e.innerText));
  if (!endText.includes('Lumenfair') && !endText.includes('LUMENFAIR'))
    throw new Error('the end panel does not show the party details');
  result.exitCode = await page.evaluate(() => window.lumenfair.exitCode);
  if (result.exitCode !== 0) throw new Error(`the show ended with code ${result.exitCode}`);
  step('the show ends with the party details', { exitCode: result.exitCode });
  const messages = await page.evaluate(() => window.lumenfair.messages);
  if (messages.length) throw new Error('the page showed messages: ' + messages.join(' | '));
  // The closing text shows no frame rate: none is drawn any more.
  const rate = await page.$eval('#rate', (e) => (e.hidden ? '' : e.textContent.trim()));
  if (rate) throw new Error(`the end panel shows a frame rate: ${rate}`);
  step('the end panel shows no frame rate');
  result.console = consoleLines;
  // The fixed-function layer answers what WebGL does not know, so the browser has no GL error
  // to warn about.
  const glWarnings = consoleLines.filter((line) => /WebGL: INVALID_/.test(line));
  if (glWarnings.length)
    throw new Error(`${glWarnings.length} WebGL warnings, the first: ${glWarnings[0]}`);
  step('no WebGL warnings on the console');

  // index.html?start plays at once, without the start panel's click.
  const direct = await browser.newPage();
  await direct.goto(new URL('?start', url).href, { waitUntil: 'load', timeout: LOAD_LIMIT });
  await direct.waitForFunction(() => window.lumenfair && window.lumenfair.started &&
    window.lumenfair.frames() > 2, { timeout: LOAD_LIMIT, polling: 100 });
  const panelHidden = await direct.$eval('#start-panel', (e) => e.hidden);
  if (!panelHidden) throw new Error('?start left the start panel up');
  step('?start plays without a click');

  // Hidden behind another tab, the show pauses with its music and goes on from there when the
  // tab is back: neither the music nor the show runs ahead of the page's clock less the hidden
  // stretches, and the show has not ended. Hidden twice, so that a clock which kept only the last
  // stretch would jump ahead by the first. The allowance covers a frame's step and the half second
  // the sound may take to resume; each stretch is well over it.
  const queued = 2;
  const before = await direct.evaluate(() => {
    window.hiddenStretches = [];
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) window.hiddenStretches.push({ from: performance.now() });
      else window.hiddenStretches[window.hiddenStretches.length - 1].to = performance.now();
    });
    return [performance.now(), window.lumenfair.musicSeconds(), window.lumenfair.frames(),
      window.lumenfair.showSeconds()];
  });
  const cover = await browser.newPage();
  for (let stretch = 1; stretch <= 2; ++stretch) {
    const frames = await direct.evaluate(() => window.lumenfair.frames());
    await cover.bringToFront();
    await direct.waitForFunction((n) => window.hiddenStretches.length === n,
      { timeout: STEP_LIMIT, polling: 100 }, stretch);
    await direct.waitForFunction(() => performance.now() - window.hiddenStretches.at(-1).from > 5000,
      { timeout: STEP_LIMIT, polling: 200 });
    await direct.bringToFront();
    await direct.waitForFunction((f) => window.hiddenStretches.at(-1).to !== undefined &&
      window.lumenfair.frames() > f + 2, { timeout: STEP_LIMIT, polling: 100 }, frames);
  }
  const back = await direct.evaluate(() => [performance.now(), window.lumenfair.musicSeconds(),
    window.lumenfair.ended || window.lumenfair.ending(),
    window.hiddenStretches.reduce((sum, h) => sum + (h.to - h.from), 0) / 1000,
    window.lumenfair.showSeconds()]);
  const away = {
    wall: (back[0] - before[0]) / 1000, hidden: back[3], music: back[1] - before[1],
    show: back[4] - before[3], ended: back[2] };
  if (away.ended) throw new Error('the show ended while its tab was hidden ' + JSON.stringify(away));
  if (away.music > away.wall + queued)
    throw new Error('the music ran ahead of the clock behind another tab ' + JSON.stringify(away));
  if (away.music > away.wall - away.hidden + queued)
    throw new Error('the music went on behind another tab ' + JSON.stringify(away));
  if (away.show > away.wall - away.hidden + queued)
    throw new Error('the show went on behind another tab ' + JSON.stringify(away));
  await direct.waitForFunction((m) => window.lumenfair.musicSeconds() > m + 0.5,
    { timeout: STEP_LIMIT, polling: 100 }, back[1]);
  step('a hidden tab pauses the show, which goes on when it is back', away);
  await cover.close();
  await direct.close();

  // "Yes" to the fullscreen question: the stage takes the browser's fullscreen, and the show runs.
  const full = await browser.newPage();
  await full.goto(url, { waitUntil: 'load', timeout: LOAD_LIMIT });
  await full.waitForFunction(() => window.lumenfair && window.lumenfair.ready,
    { timeout: LOAD_LIMIT, polling: 100 });
  await full.click('#start-fullscreen');
  await full.waitForFunction(() => window.lumenfair.started && window.lumenfair.frames() > 2,
    { timeout: LOAD_LIMIT, polling: 100 });
  await full.waitForFunction(() => document.fullscreenElement &&
    document.fullscreenElement.id === 'stage', { timeout: STEP_LIMIT, polling: 100 });
  step('Yes to fullscreen puts the stage in fullscreen');
  await full.close();

  // The canvas draws at the stage's size in device pixels, and follows it: 1600 x 1200 for an
  // 800 x 600 stage at a device pixel ratio of 2, then the new size when the window changes.
  const sharp = await browser.newPage();
  await sharp.setViewport({ width: 800, height: 600, deviceScaleFactor: 2 });
  await sharp.goto(new URL('?start', url).href, { waitUntil: 'load', timeout: LOAD_LIMIT });
  await sharp.waitForFunction(() => window.lumenfair && window.lumenfair.started &&
    window.lumenfair.frames() > 2, { timeout: LOAD_LIMIT, polling: 100 });
  const canvasSize = () => sharp.$eval('#canvas', (c) => [c.width, c.height]);
  const atRatio2 = await canvasSize();
  if (atRatio2[0] !== 1600 || atRatio2[1] !== 1200)
    throw new Error(`the canvas draws ${atRatio2.join(' x ')} at device scale 2, not 1600 x 1200`);
  await sharp.setViewport({ width: 1000, height: 600, deviceScaleFactor: 1 });
  await sharp.waitForFunction(() => {
    const c = document.getElementById('canvas');
    return c.width === 800 && c.height === 600;
  }, { timeout: STEP_LIMIT, polling: 100 });
  const frames = await sharp.evaluate(() => window.lumenfair.frames());
  await sharp.waitForFunction((f) => window.lumenfair.frames() > f + 2,
    { timeout: STEP_LIMIT, polling: 100 }, frames);
  step('the canvas draws the stage in device pixels and follows it',
    { ratio2: atRatio2, resized: await canvasSize() });
  await sharp.close();

  // A browser without WebGL: the failure is said on the page, as a message box would say it.
  const bare = firefox ? await launchBrowser('firefox', args.firefox, { webgl: false }) :
    await puppeteer.launch({
      executablePath: chromium, headless: true, protocolTimeout: 180e3,
      args: ['--no-sandbox', '--disable-webgl', '--disable-3d-apis'],
    });
  try {
    const plain = await bare.newPage();
    await plain.goto(url, { waitUntil: 'load', timeout: LOAD_LIMIT });
    await plain.waitForFunction(() => window.lumenfair && window.lumenfair.ready,
      { timeout: LOAD_LIMIT, polling: 100 });
    await plain.click('#start');
    await plain.waitForFunction(() => window.lumenfair.messages.length > 0,
      { timeout: STEP_LIMIT, polling: 100 });
    const said = await plain.evaluate(() => [window.lumenfair.messages,
      !document.getElementById('message').hidden,
      document.getElementById('message').textContent.split('\n')]);
    // The box's own two lines as on the desktop, then what the person can do about it.
    const [title, text, hint] = said[2];
    if (!said[1] || title !== 'ERROR' || text !== "Can't Create A GL Rendering Context." ||
        !/WebGL 2/.test(hint || '') || !/browser/.test(hint || ''))
      throw new Error('without WebGL the page said: ' + JSON.stringify(said));
    step('without WebGL the page says why and what to do', { messages: said[0] });
  } finally {
    await bare.close();
  }
} catch (e) {
  failed = true;
  result.error = String(e && e.message ? e.message : e);
  console.log(`  FAIL  ${result.error}`);
} finally {
  fs.writeFileSync(path.join(out, 'result.json'), JSON.stringify(result, null, 2));
  await browser.close();
}
process.exit(failed ? 1 : 0);
