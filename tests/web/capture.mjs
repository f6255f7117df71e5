// The page's frame-exact capture (index.html?capture=T&fps=N) in headless Chromium: for each show
// time, a fresh page draws the frame as lumenfair-capture draws it and hands over its RGB
// pixels, written here as DIR/web-T.png. A fresh page per time, as the desktop captures each
// time in a fresh process: nothing of one frame's show can reach the next.
//
//   node capture.mjs --url http://127.0.0.1:PORT/ --chromium /usr/bin/chromium --out DIR
//                    [--fps N|N/D] T...
//   node capture.mjs --browser firefox [--firefox /usr/bin/firefox-esr] ...   (with a display)
// Exits non-zero, saying why, when a frame could not be captured.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { launchBrowser } from './browsers.mjs';

const options = { fps: '60', chromium: '/usr/bin/chromium' };
const times = [];
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; ++i) {
  if (argv[i].startsWith('--')) options[argv[i].slice(2)] = argv[++i];
  else times.push(argv[i]);
}
if (!options.url || !options.out || !times.length) {
  console.error('usage: node capture.mjs --url URL --out DIR [--fps N] [--chromium PATH] T...');
  process.exit(2);
}
// Generous for a loaded machine: the page loads its 3 MB and draws two seconds of run-in frames
// in software; every wait is on a condition.
const LOAD_LIMIT = 120e3;
const CAPTURE_LIMIT = 600e3;

// CRC-32 of the PNG chunks (the polynomial of zlib and PNG).
const crcTable = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc32(bytes) {
  let c = -1;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}
// An 8-bit RGB PNG of the pixels exactly: no gamma, colour profile or alpha chunk.
function png(width, height, rgb) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB, deflate, no filter method, no interlace
  const row = width * 3;
  const raw = Buffer.alloc((row + 1) * height);
  for (let y = 0; y < height; ++y) rgb.copy(raw, y * (row + 1) + 1, y * row, (y + 1) * row);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

const browser = options.browser === 'firefox' ? await launchBrowser('firefox', options.firefox) :
  await puppeteer.launch({
  executablePath: options.chromium,
  headless: true,
  protocolTimeout: 300e3,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--ignore-gpu-blocklist', '--window-size=800,600', '--mute-audio',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows'],
  defaultViewport: { width: 800, height: 600 },
});
let failed = false;
try {
  fs.mkdirSync(options.out, { recursive: true });
  for (const time of times) {
    const page = await browser.newPage();
    const consoleLines = [];
    page.on('console', (m) => consoleLines.push(m.text()));
    page.on('pageerror', (e) => consoleLines.push('pageerror: ' + e.message));
    const address = new URL(options.url);
    address.searchParams.set('capture', time);
    address.searchParams.set('fps', options.fps);
    await page.goto(address.href, { waitUntil: 'load', timeout: LOAD_LIMIT });
    await page.waitForFunction(() => window.lumenfair && (window.lumenfair.loadError ||
      (window.lumenfair.capture && window.lumenfair.capture.done)),
    { timeout: CAPTURE_LIMIT, polling: 200 });
    const frame = await page.evaluate(() => {
      if (window.lumenfair.loadError) return { error: window.lumenfair.loadError };
      const state = window.lumenfair.capture;
      if (state.error || !state.frames.length) return { error: state.error || 'no frame' };
      const { width, height, rgb } = state.frames[0];
      let text = '';
      for (let i = 0; i < rgb.length; i += 0x8000)
        text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
      return { width, height, base64: btoa(text) };
    });
    if (frame.error) {
      throw new Error(`the frame at ${time} s: ${frame.error}` +
        (consoleLines.length ? '\n' + consoleLines.join('\n') : ''));
    }
    const rgb = Buffer.from(frame.base64, 'base64');
    if (rgb.length !== frame.width * frame.height * 3)
      throw new Error(`the frame at ${time} s came with ${rgb.length} bytes`);
    const file = path.join(options.out, `web-${time}.png`);
    fs.writeFileSync(file, png(frame.width, frame.height, rgb));
    console.log(`web-capture: ${file}`);
    await page.close();
  }
} catch (e) {
  failed = true;
  console.error(`web-capture: ${e && e.message ? e.message : e}`);
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
