// Where a frame of the page goes in Firefox ESR (under a virtual X server, uncapped as
// bench/web-fps.sh counts it) or headless Chromium: for each page given, the frames per second over
// the same stretch of the show, the time inside the frame callback against the interval between
// callbacks (the rest is the browser's: presenting the canvas, compositing, its event loop), and
// every WebGL 2 call the page makes per frame, counted and timed on the page's thread.
//   xvfb-run -a node bench/web-frame-profile.mjs [--browser firefox|chromium] [--seconds 10]
//        [--from 20] [--calls 16] [--no-wrap] [--settle] [--cpu] [--unseen]
//        NAME=URL [NAME=URL ...]
// --no-wrap leaves the WebGL calls unwrapped, for the rate without the wrapper's own cost;
// --settle waits for the canvas's GL to finish before each frame callback (timed apart), which
// parts the work still queued from the frame before (its presenting) from the frame's own;
// --cpu adds each of the browser's threads' processor time a frame (from /proc), by name;
// --unseen draws the canvas out of the view, where the browser draws every frame but presents
// and composites none: the page against itself, less what showing its frames costs.
import { readdirSync, readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { launchBrowser } from '../tests/web/browsers.mjs';

const { values: options, positionals } = parseArgs({ allowPositionals: true, options: {
  browser: { type: 'string', default: 'firefox' }, seconds: { type: 'string', default: '10' },
  from: { type: 'string', default: '20' }, calls: { type: 'string', default: '16' },
  'no-wrap': { type: 'boolean', default: false }, settle: { type: 'boolean', default: false },
  cpu: { type: 'boolean', default: false }, unseen: { type: 'boolean', default: false } } });
const seconds = Number(options.seconds), from = Number(options.from);
const wrap = !options['no-wrap'];

// Runs in the page before its own scripts: the frame callbacks timed, and (with `wrapCalls`)
// every method of the WebGL 2 context counted and timed.
function instrument(wrapCalls, settle, unseen) {
  if (unseen) {
    document.addEventListener('DOMContentLoaded', () => {
      const style = document.createElement('style');
      style.textContent = 'canvas { position: absolute; left: -5000px; }';
      document.head.append(style);
    });
  }
  // afterRead: from the frame's last read-back to its end, the part of the frame the page works
  // on alone while the browser's GL waits for what comes next
  const frames = { inside: 0, count: 0, settling: 0, afterRead: 0 };
  let lastRead = 0;
  let context = null;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...a) {
    const made = getContext.apply(this, a);
    if (a[0] === 'webgl2' && made) context = made;
    return made;
  };
  const calls = {};
  window.frameProfile = { frames, calls };
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((t) => {
    if (settle && context) {
      const before = performance.now();
      context.finish();
      frames.settling += performance.now() - before;
    }
    const began = performance.now();
    try { callback(t); } finally {
      const ended = performance.now();
      frames.inside += ended - began;
      if (lastRead > began) frames.afterRead += ended - lastRead;
      ++frames.count;
    }
  });
  if (!wrapCalls) return;
  const proto = WebGL2RenderingContext.prototype;
  for (const name of Object.getOwnPropertyNames(proto)) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    if (!d || typeof d.value !== 'function' || name === 'constructor') continue;
    const f = d.value;
    proto[name] = function (...a) {
      const t = performance.now();
      try { return f.apply(this, a); } finally {
        if (name === 'readPixels') lastRead = performance.now();
        const e = calls[name] || (calls[name] = [0, 0, 0]);
        e[0] += 1;
        e[1] += performance.now() - t;
        // the bytes a buffer upload hands over: (target, data, usage | offset, ...) then the
        // part of the data as its first element and length, as Emscripten passes its heap
        if (name === 'bufferData' || name === 'bufferSubData') {
          const v = a[1] && ArrayBuffer.isView(a[1]) ? a[1] : a[2];
          if (ArrayBuffer.isView(v)) {
            const first = a[3] || 0, length = a[4] || v.length - first;
            e[2] += length * v.BYTES_PER_ELEMENT;
          }
        }
      }
    };
  }
}

// Processor time of every thread of the browser's processes (the ones started from its binary),
// in seconds, summed by thread name: where the machine's time goes while the page draws.
function browserThreadTimes() {
  const ticks = 100;  // USER_HZ, the unit of /proc's times
  const times = {};
  for (const pid of readdirSync('/proc').filter((d) => /^[0-9]+$/.test(d))) {
    let exe = '';
    try { exe = readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0')[0]; } catch { continue; }
    if (!/firefox|chrom/.test(exe)) continue;
    let tasks = [];
    try { tasks = readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'latin1');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))
          .replace(/[0-9]+$/, '#');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        times[name] = (times[name] || 0) + (Number(fields[11]) + Number(fields[12])) / ticks;
      } catch { /* the thread ended */ }
    }
  }
  return times;
}

async function measure(url) {
  const browser = await launchBrowser(options.browser, undefined, { uncapped: true });
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(instrument, wrap, options.settle, options.unseen);
    await page.goto(new URL('?start', url).href, { waitUntil: 'load', timeout: 120e3 });
    await page.waitForFunction((t) => window.lumenfair && window.lumenfair.started &&
      window.lumenfair.showSeconds() >= t, { timeout: 600e3, polling: 200 }, from);
    const take = () => page.evaluate(() => JSON.stringify({ now: performance.now(),
      frames: window.lumenfair.frames(), show: window.lumenfair.showSeconds(),
      profile: window.frameProfile }));
    const cpuBefore = options.cpu ? browserThreadTimes() : {};
    const start = JSON.parse(await take());
    await page.waitForFunction((t0, s) => performance.now() - t0 > s * 1000,
      { timeout: (seconds + 60) * 1000, polling: 200 }, start.now, seconds);
    const end = JSON.parse(await take());
    const cpuAfter = options.cpu ? browserThreadTimes() : {};
    const frames = end.frames - start.frames;
    const wallMs = end.now - start.now;
    const callbacks = end.profile.frames.count - start.profile.frames.count;
    const insideMs = (end.profile.frames.inside - start.profile.frames.inside) / callbacks;
    const settlingMs = (end.profile.frames.settling - start.profile.frames.settling) / callbacks;
    const afterReadMs = (end.profile.frames.afterRead - start.profile.frames.afterRead) / callbacks;
    const calls = Object.entries(end.profile.calls).map(([name, [n, ms, bytes]]) => {
      const [n0, ms0, bytes0] = start.profile.calls[name] || [0, 0, 0];
      return [name, (n - n0) / frames, (ms - ms0) / frames, (bytes - bytes0) / frames];
    }).filter(([, n]) => n > 0).sort((a, b) => b[2] - a[2]);
    const cpu = Object.entries(cpuAfter)
      .map(([name, t]) => [name, ((t - (cpuBefore[name] || 0)) * 1000) / frames])
      .filter(([, ms]) => ms > 0.05).sort((a, b) => b[1] - a[1]);
    return { cpu, fps: (frames * 1000) / wallMs, intervalMs: wallMs / callbacks, insideMs,
      settlingMs, afterReadMs, calls, show: [start.show, end.show] };
  } finally {
    await browser.close();
  }
}

for (const entry of positionals) {
  const [name, url] = entry.split(/=(.*)/s);
  try {
    const r = await measure(url);
    const total = r.calls.reduce((sum, [, n, ms]) => [sum[0] + n, sum[1] + ms], [0, 0]);
    console.log(`${name} ${options.browser}${options.unseen ? ', unseen' : ''}: ` +
      `${r.fps.toFixed(1)} fps, ${r.intervalMs.toFixed(2)} ms ` +
      `a frame, ${r.insideMs.toFixed(2)} ms inside its callback` +
      (options.settle ? `, ${r.settlingMs.toFixed(2)} ms settling before it` : '') +
      (wrap ? `, ${r.afterReadMs.toFixed(2)} ms of it after its read-back, WebGL ` +
        `${total[0].toFixed(0)} calls ${total[1].toFixed(2)} ms` : '') +
      ` (show ${r.show[0].toFixed(1)}-${r.show[1].toFixed(1)} s)`);
    if (options.cpu) {
      const all = r.cpu.reduce((sum, [, ms]) => sum + ms, 0);
      console.log(`  processor time a frame, ${all.toFixed(2)} ms in all:`);
      for (const [name, ms] of r.cpu.slice(0, 16)) console.log(`    ${name}: ${ms.toFixed(2)} ms`);
    }
    for (const [call, n, ms, bytes] of r.calls.slice(0, Number(options.calls)))
      console.log(`    ${call}: ${n.toFixed(1)} calls, ${ms.toFixed(3)} ms per frame` +
        (bytes > 0 ? `, ${(bytes / 1024).toFixed(1)} KiB` : ''));
  } catch (e) {
    console.log(`${name} ${options.browser} failed: ${e.message.split('\n')[0]}`);
  }
}
