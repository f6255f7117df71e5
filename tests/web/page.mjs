// The page around the show in headless Chromium: what it says when it cannot load, and its start
// panel in small windows. It serves the built page itself (on a free port of 127.0.0.1), so that
// a case can leave a file out.
//
//   node page.mjs --site out/web --chromium /usr/bin/chromium
//   node page.mjs --site out/web --browser firefox [--firefox /usr/bin/firefox-esr]
//                 (Firefox needs a display: under a virtual X server)
// Exits non-zero when a case fails, naming it.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { launchBrowser } from './browsers.mjs';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => {
    if (a.startsWith('--')) pairs.push([a.slice(2), all[i + 1]]);
    return pairs;
  }, []));
const site = path.resolve(args.site);
const chromium = args.chromium || '/usr/bin/chromium';
// Generous limits for a loaded machine; every wait is on a condition.
const LOAD_LIMIT = 120e3;
const STEP_LIMIT = 60e3;

// The site's files over HTTP, less the names in `missing`, which answer 404 as a server's own
// page of a few hundred bytes (the loader counts those bytes as data).
const missing = new Set();
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://host').pathname).slice(1) ||
    'index.html';
  const file = path.join(site, path.basename(name));
  if (missing.has(name) || name.includes('/') || !fs.existsSync(file)) {
    response.writeHead(404, 'Not Found', { 'Content-Type': 'text/html' });
    response.end('<!doctype html><title>404 Not Found</title><h1>Not Found</h1>' +
      '<p>The requested URL was not found on this server.</p>'.repeat(4));
    return;
  }
  response.writeHead(200, {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Cache-Control': 'no-store' });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = args.browser === 'firefox' ? await launchBrowser('firefox', args.firefox) :
  await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  protocolTimeout: 180e3,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required', '--ignore-gpu-blocklist'],
});
const failures = [];
async function check(name, body) {
  const page = await browser.newPage();
  try {
    const detail = await body(page);
    console.log(`  ok    ${name}${detail ? ' ' + JSON.stringify(detail) : ''}`);
  } catch (e) {
    failures.push(name);
    console.log(`  FAIL  ${name}: ${e && e.message ? e.message : e}`);
  } finally {
    await page.close();
  }
}

// Each file the page loads, left out: the panel names it with the server's answer, and the
// answers stay disabled.
for (const file of ['lumenfair.js', 'lumenfair.wasm', 'lumenfair.data']) {
  missing.clear();
  missing.add(file);
  await check(`without ${file} the panel says so`, async (page) => {
    await page.goto(url, { waitUntil: 'load', timeout: LOAD_LIMIT });
    await page.waitForFunction(() => window.lumenfair.loadError || window.lumenfair.ready,
      { timeout: LOAD_LIMIT, polling: 100 });
    const state = await page.evaluate(() => ({
      ready: window.lumenfair.ready,
      status: document.getElementById('status').innerText,
      enabled: [...document.querySelectorAll('#start-panel button')].some((b) => !b.disabled) }));
    if (state.ready || state.enabled) throw new Error('the page went on: ' + JSON.stringify(state));
    if (!state.status.includes(file) || !/\b404\b/.test(state.status))
      throw new Error('the panel says: ' + JSON.stringify(state.status));
    for (const other of ['lumenfair.js', 'lumenfair.wasm', 'lumenfair.data'])
      if (other !== file && state.status.includes(other))
        throw new Error(`the panel blames ${other} too: ${JSON.stringify(state.status)}`);
    return { status: state.status };
  });
}
missing.clear();

// Opened from the disk, the page says that it needs a web server.
await check('opened from file:// the panel asks for a web server', async (page) => {
  await page.goto(pathToFileURL(path.join(site, 'index.html')).href,
    { waitUntil: 'load', timeout: LOAD_LIMIT });
  await page.waitForFunction(() => window.lumenfair.loadError, { timeout: STEP_LIMIT, polling: 100 });
  const status = await page.$eval('#status', (e) => e.innerText);
  if (!/web server/.test(status) || !/file:\/\//.test(status))
    throw new Error('the panel says: ' + JSON.stringify(status));
  return { status };
});

// Small windows: both answers of the start panel lie inside the window, nothing covers them
// (the Fullscreen button included), and a click on either starts the show. From 320 x 240 up
// they are in view as the page opens; in a smaller stage a turn of the mouse wheel over the panel
// scrolls to them.
const windows = [
  { width: 320, height: 240, answer: '#start' },
  { width: 320, height: 240, answer: '#start-fullscreen' },
  { width: 480, height: 270, answer: '#start' },
  { width: 568, height: 320, answer: '#start-fullscreen' },
  { width: 800, height: 600, answer: '#start' },
  { width: 240, height: 320, answer: '#start', scroll: true },
];
for (const { width, height, answer, scroll } of windows) {
  const how = scroll ? 'scrolled into view' : 'in view';
  await check(`${width} x ${height}: both answers ${how}, ${answer} starts`, async (page) => {
    await page.setViewport({ width, height });
    await page.goto(url, { waitUntil: 'load', timeout: LOAD_LIMIT });
    await page.waitForFunction(() => window.lumenfair && window.lumenfair.ready,
      { timeout: LOAD_LIMIT, polling: 100 });
    if (scroll) {
      await page.mouse.move(width / 2, height / 2);
      await page.mouse.wheel({ deltaY: 2000 });
      await page.waitForFunction(() => {
        const panel = document.getElementById('start-panel');
        return panel.scrollTop > 0 && panel.scrollTop + panel.clientHeight >= panel.scrollHeight - 1;
      }, { timeout: STEP_LIMIT, polling: 100 });
    }
    const boxes = await page.evaluate(() => ['#start-fullscreen', '#start'].map((id) => {
      const button = document.querySelector(id);
      const r = button.getBoundingClientRect();
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      return { id, left: r.left, top: r.top, right: r.right, bottom: r.bottom, x, y,
        inView: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
        onTop: document.elementFromPoint(x, y) === button };
    }));
    for (const b of boxes) {
      if (!b.inView) throw new Error(`${b.id} is outside the window: ` + JSON.stringify(b));
      if (!b.onTop) throw new Error(`${b.id} is covered: ` + JSON.stringify(b));
    }
    const target = boxes.find((b) => b.id === answer);
    await page.mouse.click(target.x, target.y);
    await page.waitForFunction(() => window.lumenfair.started && window.lumenfair.frames() > 0,
      { timeout: LOAD_LIMIT, polling: 100 });
  });
}

await browser.close();
server.close();
if (failures.length) console.log(`  ${failures.length} page case(s) failed`);
process.exit(failures.length ? 1 : 0);
