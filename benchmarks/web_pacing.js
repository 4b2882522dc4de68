// Frame pacing of the web build in one browser engine (chromium, firefox or
// webkit; tests/web/browser.js): the real page, the pointer sweeping over
// both halves of the canvas as a player's would.
// The game sleeps once a frame, after its present, with a 15 ms timer; SDL
// also yields to the browser inside the present, so that the frame can be
// shown. Hooks on the page's timers, message ports and WebGL calls split
// every frame, from one 15 ms timer to the next, into
//   the wait        the 15 ms timer, from being set until it fires;
//   the work        the module running: events, updates, drawing, present
//                   (and, within it, the time in WebGL calls);
//   the rest        the module parked in the present's yield, while the
//                   browser runs other tasks.
// The frame interval's spread is given as its 10th, 90th and 99th
// percentiles and its standard deviation.
// Prints one JSON line. Usage: node web_pacing.js WEB_DIR FRAMES [ENGINE]
// (NODE_PATH must hold the browser drivers, and DISPLAY name an X server
// for Firefox and WebKit; benchmarks/web-pacing.sh sets both.)
'use strict';

const path = require('node:path');
const { serveFolder, launchEngine } = require(path.join(__dirname, '../tests/web/browser.js'));

const [webDir, framesWanted = '600', engineName = 'chromium'] = process.argv.slice(2);
const frames = Number(framesWanted);
const warmUpFrames = 60;

// Runs in the page before its own scripts.
function installHooks() {
  const frames = { asked: [], fired: [], glMs: [], workMs: [] };
  let glMsThisFrame = 0;
  let workMsThisFrame = 0;
  let runningSince = null;
  window.plimboPacing = frames;
  const stopRunning = () => {
    if (runningSince !== null) workMsThisFrame += performance.now() - runningSince;
    runningSince = null;
  };
  // A callback through which the module resumes: its time is the module's.
  const timed = (callback) => function (...args) {
    runningSince = performance.now();
    try {
      return callback.apply(this, args);
    } finally {
      stopRunning();
    }
  };
  const realSetTimeout = window.setTimeout;
  window.setTimeout = function (callback, ms, ...rest) {
    if (ms !== 15) return realSetTimeout(timed(callback), ms, ...rest);
    // The game's wait: the frame ends here.
    stopRunning();
    frames.asked.push(performance.now());
    frames.glMs.push(glMsThisFrame);
    frames.workMs.push(workMsThisFrame);
    return realSetTimeout(function (...args) {
      frames.fired.push(performance.now());
      glMsThisFrame = 0;
      workMsThisFrame = 0;
      return timed(callback).apply(this, args);
    }, ms, ...rest);
  };
  const onmessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    get: onmessage.get,
    set(handler) { onmessage.set.call(this, typeof handler === 'function' ? timed(handler) : handler); },
  });
  for (const prototype of [window.WebGLRenderingContext?.prototype, window.WebGL2RenderingContext?.prototype]) {
    if (!prototype) continue;
    for (const name of Object.getOwnPropertyNames(prototype)) {
      const descriptor = Object.getOwnPropertyDescriptor(prototype, name);
      if (typeof descriptor.value !== 'function' || name === 'constructor') continue;
      const call = descriptor.value;
      prototype[name] = function (...args) {
        const start = performance.now();
        try {
          return call.apply(this, args);
        } finally {
          glMsThisFrame += performance.now() - start;
        }
      };
    }
  }
}

const percentile = (values, fraction) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) * fraction)];
};
const median = (values) => percentile(values, 0.5);
const deviation = (values) => {
  const mean = values.reduce((sum, value) => sum + value, 0) / values.length;
  return Math.sqrt(values.reduce((sum, value) => sum + (value - mean) ** 2, 0) / values.length);
};

(async () => {
  const browser = await launchEngine(engineName);
  const server = await serveFolder(path.resolve(webDir), { pageScript: browser.pageScript });
  try {
    // The canvas at its own 800 x 600 under the page's bar.
    const page = await browser.newPage({ width: 800, height: 636 });
    await page.addInitScript(installHooks);
    await page.goto(server.url);
    const count = () => page.evaluate(() => window.plimboPacing?.asked.length ?? 0);
    while ((await count()) < warmUpFrames) await new Promise((resolve) => setTimeout(resolve, 100));
    const box = await page.evaluate(() => {
      const { x, y } = document.getElementById('canvas').getBoundingClientRect();
      return { x, y };
    });
    const first = await count();
    // The pointer sweeps from side to side, crossing the middle, about 20
    // times a second, until the frames are counted.
    for (let step = 0; (await count()) < first + frames + 1; step++) {
      const phase = (step % 40) / 40;
      const x = 50 + 700 * (phase < 0.5 ? 2 * phase : 2 - 2 * phase);
      await page.mouseMove(box.x + x, box.y + 200 + 150 * Math.sin(step / 7));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const hooked = await page.evaluate(() => window.plimboPacing);
    const intervals = [];
    const waits = [];
    const work = [];
    const webGl = [];
    const rest = [];
    for (let i = first; i < first + frames; i++) {
      const interval = hooked.asked[i + 1] - hooked.asked[i];
      intervals.push(interval);
      waits.push(hooked.fired[i] - hooked.asked[i]);
      work.push(hooked.workMs[i + 1]);
      webGl.push(hooked.glMs[i + 1]);
      rest.push(interval - (hooked.fired[i] - hooked.asked[i]) - hooked.workMs[i + 1]);
    }
    const elapsed = hooked.asked[first + frames] - hooked.asked[first];
    console.log(JSON.stringify({
      engine: engineName,
      frames,
      framesPerSecond: (1000 * frames) / elapsed,
      medianIntervalMs: median(intervals),
      p10IntervalMs: percentile(intervals, 0.1),
      p90IntervalMs: percentile(intervals, 0.9),
      p99IntervalMs: percentile(intervals, 0.99),
      intervalDeviationMs: deviation(intervals),
      medianWaitMs: median(waits),
      medianWorkMs: median(work),
      medianWebGlMs: median(webGl),
      medianRestMs: median(rest),
    }));
  } finally {
    await browser.close();
    await server.close();
  }
})();
