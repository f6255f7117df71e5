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
import { parseArgs } from 'node:util';
import puppeteer from 'puppeteer-core';
import { launchBrowser } from './browsers.mjs';

const { values: args } = parseArgs({ options: {
  site: { type: 'string' }, chromium: { type: 'string' }, browser: { type: 'string' },
  firefox: { type: 'string' } } });
if (!args.site) {
  console.error('usage: node page.mjs --site FOLDER [--chromium PATH | --browser firefox ' +
    '[--firefox PATH]]');
  process.exit(2);
}
const site = path.resolve(args.site);
const chromium = args.chromium || '/usr/bin/chromium';
// Generous limits for a loaded machine; every wait is on a condition.
const LOAD_LIMIT = 120e3;
const STEP_LIMIT = 60e3;

// The site's files over HTTP, less the names in `missing`, which answer 404 as a server's own
// page of a few hundred bytes (the loader counts those bytes as data).
const missing = new Set();
// Files served with other bytes than the site's: name -> Buffer.
const replaced = new Map();
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.jpg': 'image/jpeg', '.svg': 'image/svg+xml' };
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
  if (replaced.has(name)) response.end(replaced.get(name));
  else fs.createReadStream(file).pipe(response);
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

// The program's files, named by their contents: lumenfair.<hash>.js, .wasm and .data.
const programFiles = ['js', 'wasm', 'data'].map((kind) => {
  const named = fs.readdirSync(site).filter((f) => new RegExp(`^lumenfair\\.[0-9a-f]{12}\\.${kind}$`).test(f));
  if (named.length !== 1) throw new Error(`${site} holds ${named.length} files lumenfair.<hash>.${kind}`);
  return named[0];
});

// The page's head: the icons, the shared link's picture and the program's files each load, and
// what the page says of itself without a script or a picture is there.
await check('the head: icons, the shared picture and the named files load', async (page) => {
  const answers = new Map();
  page.on('response', (r) => answers.set(new URL(r.url()).pathname.slice(1), r.status()));
  await page.goto(url, { waitUntil: 'load', timeout: LOAD_LIMIT });
  await page.waitForFunction(() => window.lumenfair.ready, { timeout: LOAD_LIMIT, polling: 100 });
  for (const file of programFiles)
    if (answers.get(file) !== 200) throw new Error(`${file}: ${answers.get(file) || 'not asked for'}`);
  const head = await page.evaluate(async () => {
    const meta = (key) => {
      const e = document.querySelector(`meta[property="${key}"], meta[name="${key}"]`);
      return e ? e.content : '';
    };
    // Each picture as a browser shows it: loaded and decoded, with its size.
    const picture = (src) => new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve({ src, width: image.naturalWidth, height: image.naturalHeight });
      image.onerror = () => resolve({ src, failed: true });
      image.src = new URL(src, location.href).href;
    });
    const icons = [...document.querySelectorAll('link[rel="icon"]')].map((e) => e.getAttribute('href'));
    return {
      title: document.title, description: meta('description'), ogTitle: meta('og:title'),
      ogDescription: meta('og:description'), ogWidth: Number(meta('og:image:width')),
      ogHeight: Number(meta('og:image:height')), canvasLabel: document.getElementById('canvas')
        .getAttribute('aria-label'),
      icons: await Promise.all(icons.map(picture)), shared: await picture(meta('og:image')) };
  });
  if (!head.icons.length) throw new Error('no icon');
  for (const p of [...head.icons, head.shared])
    if (p.failed || !p.width || !p.height) throw new Error(`${p.src} did not load as a picture`);
  if (head.shared.width !== head.ogWidth || head.shared.height !== head.ogHeight)
    throw new Error(`the shared picture is ${head.shared.width} x ${head.shared.height}, the head ` +
      `says ${head.ogWidth} x ${head.ogHeight}`);
  if (head.ogTitle !== head.title) throw new Error(`og:title ${JSON.stringify(head.ogTitle)}`);
  for (const [what, text] of [['description', head.description],
    ['og:description', head.ogDescription], ['the canvas label', head.canvasLabel]])
    if (!/Lumenfair 2005/.test(text || '')) throw new Error(`${what}: ${JSON.stringify(text)}`);
  return { icons: head.icons.map((i) => `${i.src} ${i.width}x${i.height}`), shared: head.shared.src };
});
await check('without JavaScript the page says what it needs', async (page) => {
  // Firefox's WebDriver BiDi cannot turn JavaScript off in a page: a browser without it.
  const bare = args.browser === 'firefox' ?
    await launchBrowser('firefox', args.firefox, { javascript: false }) : null;
  try {
    if (bare) page = await bare.newPage();
    else await page.setJavaScriptEnabled(false);
    await page.goto(url, { waitUntil: 'load', timeout: LOAD_LIMIT });
    const text = await page.evaluate(() => document.body.innerText);
    if (!/JavaScript/.test(text) || !/www\.lumenfair\.example/.test(text))
      throw new Error('the page says: ' + JSON.stringify(text.slice(0, 300)));
  } finally {
    if (bare) await bare.close();
  }
});

// Each file the page loads, left out: the panel names it with the server's answer, and the
// answers stay disabled.
for (const file of programFiles) {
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
    for (const other of programFiles)
      if (other !== file && state.status.includes(other))
        throw new Error(`the panel blames ${other} too: ${JSON.stringify(state.status)}`);
    return { status: state.status };
  });
}
missing.clear();

// A damaged lumenfair.data: the page shows the box the desktop shows for the file it could not
// use (its caption, the file, the reason on the line after it) and ends as the desktop ends,
// rather than stopping on an uncaught abort.
const [programJs, , programData] = programFiles;
const packed = fs.readFileSync(path.join(site, programData));
const packedFiles = {};
for (const m of fs.readFileSync(path.join(site, programJs), 'latin1')
  .matchAll(/"filename":"([^"]+)","start":(\d+),"end":(\d+)/g))
  packedFiles[m[1].slice(1)] = { start: Number(m[2]), end: Number(m[3]) };
const font = packedFiles['textures/font1l.jpg'];
if (!font) throw new Error('no textures/font1l.jpg in lumenfair.data');
const flipped = Buffer.from(packed);
for (let i = font.start + 2; i < font.start + 400; ++i) flipped[i] ^= 0x5a;  // its header
const damaged = [
  { name: 'bytes flipped in a texture', bytes: flipped, file: /^textures\/font1l\.jpg$/ },
  // The textures are decoded in an order of their own: whichever comes first is named.
  { name: 'cut short in a texture', bytes: packed.subarray(0, font.start + 300),
    file: /^textures\/[a-z0-9]+\.jpg$/ },
  { name: 'empty', bytes: Buffer.alloc(0), file: /^textures\/[a-z0-9]+\.jpg$/ },
];
for (const { name, bytes, file } of damaged) {
  replaced.clear();
  replaced.set(programData, bytes);
  await check(`lumenfair.data ${name}: the box names the file and why`, async (page) => {
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url + '?start', { waitUntil: 'load', timeout: LOAD_LIMIT });
    await page.waitForFunction(() => window.lumenfair.messages.length || window.lumenfair.loadError,
      { timeout: LOAD_LIMIT, polling: 100 });
    const state = await page.evaluate(() => ({ messages: window.lumenfair.messages,
      box: document.getElementById('message').innerText, loadError: window.lumenfair.loadError }));
    const lines = state.box.split('\n');
    if (state.loadError || errors.length)
      throw new Error('the page stopped: ' + (state.loadError || errors.join('; ')));
    if (!/^Jpg !?$/.test(lines[0]) || !file.test(lines[1]) || !(lines[2] || '').trim())
      throw new Error('the box says: ' + JSON.stringify(state.box));
    await page.waitForFunction(() => window.lumenfair.ended, { timeout: STEP_LIMIT, polling: 100 });
    return { box: state.box };
  });
}
replaced.clear();

// The capture's address takes what lumenfair-capture takes (show times before 117 s, 1 to 240
// frames per second) and says what it refuses as the program does.
const refusedCaptures = [
  { query: 'capture=1e308', said: /^bad value for capture: "1e308"/ },
  { query: 'capture=-1', said: /^bad value for capture: "-1"/ },
  { query: 'capture=5,abc', said: /^bad value for capture: "abc"/ },
  { query: 'capture=5,', said: /^bad value for capture: ""/ },
  { query: 'capture=117', said: /^capture must lie before the end of the show \(117 s\)/ },
  { query: 'capture=5&fps=999999', said: /^bad value for fps: "999999"/ },
  { query: 'capture=5&fps=1/2', said: /^bad value for fps: "1\/2"/ },
  { query: 'capture=5&fps=0', said: /^bad value for fps: "0"/ },
  { query: 'capture=5&fps=2.5', said: /^bad value for fps: "2.5"/ },
];
for (const { query, said } of refusedCaptures) {
  await check(`?${query} is refused`, async (page) => {
    await page.goto(`${url}?${query}`, { waitUntil: 'load', timeout: LOAD_LIMIT });
    await page.waitForFunction(() => window.lumenfair.capture && window.lumenfair.capture.done,
      { timeout: STEP_LIMIT, polling: 100 });
    const state = await page.evaluate(() => ({ error: window.lumenfair.capture.error,
      frames: window.lumenfair.capture.frames.length }));
    if (!said.test(state.error || '') || state.frames)
      throw new Error('the capture ended with ' + JSON.stringify(state));
    return { error: state.error };
  });
}

// The WebGL context lost while the show plays (WEBGL_lose_context does what a graphics reset
// does): the show and its music stand still and the page says why; given back, the page offers
// to load again.
await check('a lost WebGL context holds the show and its music, and its return offers a reload',
  async (page) => {
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url + '?start', { waitUntil: 'load', timeout: LOAD_LIMIT });
    await page.waitForFunction(() => window.lumenfair.started && window.lumenfair.frames() > 30 &&
      window.lumenfair.musicSeconds() > 0.5, { timeout: LOAD_LIMIT, polling: 100 });
    await page.evaluate(() => {
      window.loseContext = document.getElementById('canvas').getContext('webgl2')
        .getExtension('WEBGL_lose_context');
      window.loseContext.loseContext();
    });
    await page.waitForFunction(() => window.lumenfair.graphics === 'lost',
      { timeout: STEP_LIMIT, polling: 100 });
    const clocks = () => page.evaluate(() => ({ show: window.lumenfair.showSeconds(),
      music: window.lumenfair.musicSeconds() }));
    const before = await clocks();
    // Thirty of the page's animation frames later the show stands where it stood.
    await page.evaluate(() => new Promise((resolve) => {
      let n = 0;
      const tick = () => (++n === 30 ? resolve() : requestAnimationFrame(tick));
      requestAnimationFrame(tick);
    }));
    const after = await clocks();
    if (after.show - before.show > 0.05 || after.music - before.music > 0.05)
      throw new Error('the show went on without its graphics: ' + JSON.stringify({ before, after }));
    const said = await page.$eval('#message', (e) => e.innerText);
    if (!/^The graphics were lost\n\S/.test(said)) throw new Error('the page says: ' + JSON.stringify(said));
    await page.evaluate(() => window.loseContext.restoreContext());
    await page.waitForFunction(() => window.lumenfair.graphics === 'restored' &&
      document.getElementById('reload'), { timeout: STEP_LIMIT, polling: 100 });
    if (errors.length) throw new Error('the page stopped: ' + errors.join('; '));
    return { lost: said.split('\n')[0], back: (await page.$eval('#message', (e) => e.innerText)).split('\n')[0] };
  });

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
