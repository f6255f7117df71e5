// The browsers the page is tested in, launched alike for every test: Debian's Chromium headless
// (SwiftShader's WebGL 2), and Firefox ESR over WebDriver BiDi with a display (a virtual X
// server's: headless, it has no WebGL).
import puppeteer from 'puppeteer-core';

// `sound`: the browser's audio goes to the sound server (puppeteer mutes Chromium by default);
// `webgl: false`, `javascript: false` (Firefox): a browser without it. `uncapped` (Firefox): frames
// drawn as fast as they come, not at the virtual display's 60 Hz, for measuring the page's speed.
export async function launchBrowser(kind, executablePath, { sound = false, webgl = true,
  javascript = true, width = 800, height = 600, uncapped = false } = {}) {
  if (kind === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox', executablePath: executablePath || '/usr/bin/firefox-esr',
      headless: false, protocolTimeout: 180e3,
      args: [`--width=${width}`, `--height=${height}`],
      extraPrefsFirefox: {
        'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0,
        'webgl.force-enabled': webgl, 'webgl.disabled': !webgl,
        'dom.min_background_timeout_value': 4, 'javascript.enabled': javascript,
        ...(uncapped ? { 'layout.frame_rate': 0 } : {}),
      },
      defaultViewport: { width, height },
    });
  }
  return puppeteer.launch({
    executablePath: executablePath || '/usr/bin/chromium', headless: true, protocolTimeout: 180e3,
    ignoreDefaultArgs: sound ? ['--mute-audio'] : [],
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      ...(webgl ? [] : ['--disable-webgl', '--disable-3d-apis']), '--autoplay-policy=no-user-gesture-required', '--ignore-gpu-blocklist',
      `--window-size=${width},${height}`, '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
    defaultViewport: { width, height },
  });
}
