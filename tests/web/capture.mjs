// The page's frame-exact capture (index.html?capture=T&fps=N&size=WxH) in headless Chromium:
// for each show time, a fresh page draws the frame as lumenfair-capture draws it and hands over
// its RGB pixels, written here as DIR/web-T.png. A fresh page per time, as the desktop captures each
// time in a fresh process: nothing of one frame's show can reach the next.
//
//   node capture.mjs --url http://127.0.0.1:PORT/ --chromium /usr/bin/chromium --out DIR
//                    [--fps N|N/D] [--size WxH] T...
//   node capture.mjs --browser firefox [--firefox /usr/bin/firefox-esr] ...   (with a display)
// Exits non-zero, saying why, when a frame could not be captured.
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { parseArgs } from 'node:util';
import puppeteer from 'puppeteer-core';
import { launchBrowser } from './browsers.mjs';

const { values: options, positionals: times } = parseArgs({ allowPositionals: true, options: {
  url: { type: 'string' }, out: { type: 'string' },
  fps: { type: 'string', default: '60' }, size: { type: 'string', default: '800x600' },
  chromium: { type: 'string', default: '/usr/bin/chromium' }, browser: { type: 'string' },
  firefox: { type: 'string' } } });
if (!options.url || !options.out || !times.length) {
  console.error(
    'usage: node capture.mjs --url URL --out DIR [--fps N] [--size WxH] [--chromium PATH | ' +
    '--browser firefox [--firefox PATH]] T...');
  process.exit(2);
}
// Generous for a loaded machine: the page loads its 3 MB and draws two seconds of run-in frames
// in software; every wait is on a condition.
const LOAD_LIMIT = 120e3;
const CAPTURE_LIMIT = 600e3;

// An 8-bit RGB PNG of the pixels exactly, written by ffmpeg: no gamma, colour profile or alpha.
function writePng(file, width, height, rgb) {
  const run = spawnSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'rawvideo',
    '-pix_fmt', 'rgb24', '-video_size', `${width}x${height}`, '-i', 'pipe:0', '-frames:v', '1',
    '-pix_fmt', 'rgb24', '-y', file], { input: rgb });
  if (run.error) throw new Error(`ffmpeg did not run: ${run.error.message}`);
  if (run.status !== 0) throw new Error(`ffmpeg could not write ${file}: ${run.stderr}`);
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
    address.searchParams.set('size', options.size);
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
    writePng(file, frame.width, frame.height, rgb);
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
