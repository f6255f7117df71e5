// Frames per second of one or more builds of the page, each in headless Chromium on a chosen
// WebGL renderer, over the same stretch of the show, run one after the other:
//   node bench/web-renderers.mjs --seconds 20 --from 20 \
//        --page NAME=URL [--page NAME=URL ...] [--renderer swiftshader|gl|vulkan ...]
//        [--profile gl]
// With --profile gl every WebGL 2 call the page makes is timed on its main thread, and the
// calls that take the most time per frame are listed (calls and milliseconds per frame).
// Prints one line per page and renderer, "NAME RENDERER fps", the page's main thread per frame
// (script, which includes waiting at a read-back, and all its tasks) and the renderer's name as
// WebGL reports it. The page is started with ?start; the count begins when the show passes
// --from.
import { createRequire } from 'node:module';
import { parseArgs } from 'node:util';

const require = createRequire(new URL('../tests/web/', import.meta.url));
const puppeteer = require('puppeteer-core');

const { values: options } = parseArgs({ options: {
  page: { type: 'string', multiple: true, default: [] },
  renderer: { type: 'string', multiple: true, default: ['swiftshader'] },
  seconds: { type: 'string', default: '20' }, from: { type: 'string', default: '20' },
  profile: { type: 'string' } } });
const pages = options.page.map((value) => value.split(/=(.*)/s).slice(0, 2));
const renderers = options.renderer;
const seconds = Number(options.seconds), from = Number(options.from);
const profile = options.profile === 'gl';

// Chromium's flags per renderer: SwiftShader (what the tests use), ANGLE on the desktop GL
// (Mesa under Xvfb), ANGLE on Vulkan (Mesa's lavapipe).
const rendererFlags = {
  swiftshader: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  gl: ['--use-gl=angle', '--use-angle=gl', '--ignore-gpu-blocklist'],
  vulkan: ['--use-gl=angle', '--use-angle=vulkan', '--enable-features=Vulkan',
    '--ignore-gpu-blocklist'],
};

async function measure(url, renderer) {
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: renderer === 'swiftshader' ? true : false,
    protocolTimeout: 300e3,
    args: ['--no-sandbox', ...rendererFlags[renderer], '--autoplay-policy=no-user-gesture-required',
      '--window-size=800,600', '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
    defaultViewport: { width: 800, height: 600 },
  });
  try {
    const page = await browser.newPage();
    if (profile) {
      await page.evaluateOnNewDocument(() => {
        const spent = {};
        window.glSpent = spent;
        const proto = WebGL2RenderingContext.prototype;
        for (const name of Object.getOwnPropertyNames(proto)) {
          const d = Object.getOwnPropertyDescriptor(proto, name);
          if (typeof d.value !== 'function' || name === 'constructor') continue;
          const f = d.value;
          proto[name] = function (...a) {
            const t = performance.now();
            try { return f.apply(this, a); } finally {
              const e = spent[name] || (spent[name] = [0, 0]);
              e[0] += 1;
              e[1] += performance.now() - t;
            }
          };
        }
      });
    }
    await page.goto(new URL('?start', url).href, { waitUntil: 'load', timeout: 120e3 });
    const glName = await page.evaluate(() => {
      const gl = document.createElement('canvas').getContext('webgl2');
      if (!gl) return 'no WebGL 2';
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    });
    await page.waitForFunction((t) => window.lumenfair && window.lumenfair.started &&
      window.lumenfair.showSeconds() >= t, { timeout: 600e3, polling: 200 }, from);
    const startMetrics = await page.metrics();
    const startSpent = profile ? await page.evaluate(() => JSON.stringify(window.glSpent)) : '{}';
    const start = await page.evaluate(() => [performance.now(), window.lumenfair.frames(),
      window.lumenfair.showSeconds()]);
    await page.waitForFunction((t0, s) => performance.now() - t0 > s * 1000,
      { timeout: (seconds + 60) * 1000, polling: 200 }, start[0], seconds);
    const end = await page.evaluate(() => [performance.now(), window.lumenfair.frames(),
      window.lumenfair.showSeconds()]);
    const endMetrics = await page.metrics();
    const endSpent = profile ? await page.evaluate(() => JSON.stringify(window.glSpent)) : '{}';
    const frames = end[1] - start[1];
    const fps = frames / ((end[0] - start[0]) / 1000);
    const perFrame = (name) => (1000 * (endMetrics[name] - startMetrics[name])) / frames;
    const before = JSON.parse(startSpent), after = JSON.parse(endSpent);
    const calls = Object.entries(after).map(([name, [n, ms]]) => {
      const [n0, ms0] = before[name] || [0, 0];
      return [name, (n - n0) / frames, (ms - ms0) / frames];
    }).sort((a, b) => b[2] - a[2]).slice(0, 12);
    return { fps, glName, show: [start[2], end[2]], script: perFrame('ScriptDuration'),
      task: perFrame('TaskDuration'), calls };
  } finally {
    await browser.close();
  }
}

for (const renderer of renderers) {
  for (const [name, url] of pages) {
    try {
      const r = await measure(url, renderer);
      console.log(`${name} ${renderer} ${r.fps.toFixed(2)} fps, main thread per frame: script ` +
        `${r.script.toFixed(1)} ms, tasks ${r.task.toFixed(1)} ms  (${r.glName}; show ` +
        `${r.show[0].toFixed(1)}-${r.show[1].toFixed(1)} s)`);
      for (const [call, n, ms] of r.calls)
        console.log(`    ${call}: ${n.toFixed(1)} calls, ${ms.toFixed(2)} ms per frame`);
    } catch (e) {
      console.log(`${name} ${renderer} failed: ${e.message.split('\n')[0]}`);
    }
  }
}
