// Time from the start of a page load to the game's first frame in headless
// Chromium, over cold loads (a fresh browser context each: no HTTP cache,
// no service worker), on this machine's loopback and under a slow mobile
// network emulated through the DevTools protocol. The first frame ends
// where the game first waits its 15 ms after a present: that is the
// moment the page is read at, with a hook on the page's timers, so the
// same measurement reads any build of the page.
// Prints one JSON line. Usage: node web_first_frame.js WEB_DIR LOADS
// (NODE_PATH must hold playwright-core; benchmarks/web-first-frame.sh sets it.)
'use strict';

const path = require('node:path');
const { serveFolder, launchChromium, webglOnTheCpu } = require(path.join(__dirname, '../tests/web/browser.js'));

const [webDir, loadsWanted = '5'] = process.argv.slice(2);
const loads = Number(loadsWanted);

// Slow 4G: 150 ms of latency
// and 1.6 Mbit/s down, 750 kbit/s up.
const networks = {
  local: null,
  'slow 4G': { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 },
};

function installHook() {
  const realSetTimeout = window.setTimeout;
  window.setTimeout = function (callback, ms, ...rest) {
    if (ms === 15 && window.plimboFirstFrameMs === undefined) window.plimboFirstFrameMs = performance.now();
    return realSetTimeout(callback, ms, ...rest);
  };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

(async () => {
  const server = await serveFolder(path.resolve(webDir));
  const browser = await launchChromium(webglOnTheCpu);
  const result = {};
  try {
    for (const [name, conditions] of Object.entries(networks)) {
      const times = [];
      for (let load = 0; load < loads; load++) {
        const context = await browser.newContext({ viewport: { width: 800, height: 636 } });
        const page = await context.newPage();
        await page.addInitScript(installHook);
        if (conditions) {
          const cdp = await context.newCDPSession(page);
          await cdp.send('Network.enable');
          await cdp.send('Network.emulateNetworkConditions', conditions);
        }
        await page.goto(server.url);
        await page.waitForFunction(() => window.plimboFirstFrameMs !== undefined, null, { timeout: 120000 });
        times.push(await page.evaluate(() => window.plimboFirstFrameMs));
        await context.close();
      }
      result[name] = { medianMs: median(times), timesMs: times.map((t) => Math.round(t)) };
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(JSON.stringify(result));
})();
