// Shared by the browser tests and the browser benchmarks: a static web
// server on 127.0.0.1 for a built folder, and the three browser engines
// from Debian's packages, each driven over its own protocol behind one
// small page interface:
//   chromium  Debian's Chromium, headless, through playwright-core (CDP)
//   firefox   Debian's Firefox ESR, headful, through puppeteer-core over
//             WebDriver BiDi (headless Firefox has no WebGL here)
//   webkit    WebKitGTK's MiniBrowser, headful, through selenium-webdriver
//             and WebKitWebDriver over classic WebDriver
// The headful engines need an X server: DISPLAY (tools/test-web.sh starts a
// private Xvfb for them).
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync, spawn } = require('node:child_process');

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// waitFor(TEST, WHAT, SECONDS): retries TEST every quarter second until it
// holds, then fails with WHAT (a text, or a function that makes one). The
// bound only turns a state that never comes into a failure: it is two
// minutes unless told, far above what a busy machine needs (a page, its
// worker and its frames are slow to come there).
async function waitFor(check, what, seconds = 120) {
  for (let attempt = 0; attempt < seconds * 4; attempt++) {
    if (await check()) return;
    await sleep(250);
  }
  assert.fail(typeof what === 'function' ? await what() : what);
}

// Serves the files of FOLDER on a free port of 127.0.0.1 until close(),
// gzip-compressed (level 9) for a browser that takes it, as web hosts do;
// at each path of UNDER (one origin serving the same folder at /game/ and
// /other/, as game hosts serve many games), or at the root.
// The returned server's folder can be swapped (a rebuild, on the same
// origin); with offline set, every request's connection is cut, as when
// the network is gone; a name in missing answers 404; a name in faults
// answers as a bad link or host does: 'stall' (the connection is up and
// nothing comes), 'stall part way' (half the body, then nothing), 'cut
// off' (half the body, then the connection is cut) or 'rewrite' (a line
// added to the file, as hosts add their own); with bytesPerSecond set,
// bodies trickle out at about that rate, as on a slow line, in any
// browser. PAGE_SCRIPT, if given, is put first into every page a browser
// navigates to (an engine whose driver has no other way in: see
// pageScript below); the files a script fetches are served as they are.
// With keepAlive false, each connection is closed after its answer (an
// engine that cannot bear a kept connection cut: see keepsConnections).
async function serveFolder(folder, { under = ['/'], pageScript = null, keepAlive = true } = {}) {
  const served = { folder, offline: false, missing: new Set(), faults: new Map(), bytesPerSecond: 0 };
  const server = http.createServer(async (request, response) => {
    if (served.offline) {
      request.socket.destroy();
      return;
    }
    const pathname = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const base = under.find((prefix) => pathname.startsWith(prefix));
    const file = path.join(served.folder, base === undefined ? '..' : pathname.slice(base.length) || 'index.html');
    if (!file.startsWith(served.folder + path.sep) || served.missing.has(path.basename(file)) ||
        !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream' };
    let body = fs.readFileSync(file);
    const fault = served.faults.get(path.basename(file));
    if (fault === 'stall') return;
    if (fault === 'rewrite') body = Buffer.concat([body, Buffer.from('\n<!-- served by the host -->\n')]);
    if (pageScript && file.endsWith('.html') && /\btext\/html\b/.test(request.headers.accept || '')) {
      body = Buffer.from(body.toString('utf8').replace('<head>', `<head><script>${pageScript}</script>`));
    }
    if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = zlib.gzipSync(body, { level: 9 });
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    if (!keepAlive) headers.Connection = 'close';
    if (fault === 'cut off' || fault === 'stall part way') {
      response.writeHead(200, headers);
      response.write(body.subarray(0, body.length >> 1), () => { if (fault === 'cut off') request.socket.destroy(); });
      return;
    }
    response.writeHead(200, headers);
    if (served.bytesPerSecond > 0) {
      const chunk = Math.max(1, Math.round(served.bytesPerSecond / 20));
      for (let at = 0; at < body.length && !response.destroyed; at += chunk) {
        response.write(body.subarray(at, at + chunk));
        await sleep(50);
      }
    }
    response.end(served.bytesPerSecond > 0 ? undefined : body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  // A test that fails before its close() leaves its server listening; it
  // must not keep the test file running for ever after its last test.
  server.unref();
  return Object.assign(served, {
    url: `http://127.0.0.1:${server.address().port}${under[0]}`,
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  });
}

// Headless Chromium has no GPU here: WebGL runs on SwiftShader, the CPU
// implementation Chromium ships, which it uses only when asked to.
const webglOnTheCpu = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

// The browsers keep crash databases and some settings in the XDG folders
// whatever the profile; these point at a scratch folder instead of $HOME.
const scratchHome = fs.mkdtempSync(path.join(os.tmpdir(), 'plimbo-browsers-'));
process.on('exit', () => fs.rmSync(scratchHome, { recursive: true, force: true }));
const scratchEnvironment = () => ({
  ...process.env,
  HOME: path.join(scratchHome, 'home'),
  XDG_CONFIG_HOME: path.join(scratchHome, 'config'),
  XDG_CACHE_HOME: path.join(scratchHome, 'cache'),
  XDG_DATA_HOME: path.join(scratchHome, 'data'),
});

const commandPath = (variable, name) => process.env[variable] ||
  execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();

// Debian's Chromium, headless, in a fresh profile (playwright makes one per
// launch), with nothing that calls out to the network on its own.
function launchChromium(extraArguments = []) {
  const { chromium } = require('playwright-core');
  return chromium.launch({
    executablePath: commandPath('PLIMBO_CHROMIUM', 'chromium'),
    headless: true,
    env: scratchEnvironment(),
    args: [
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      // Sound waits for the page's first user gesture, whatever the build's
      // default. (Chromium's "user-gesture-required" asks that only of
      // frames from other sites, and lets this page's audio start at once.)
      '--autoplay-policy=document-user-activation-required',
      ...extraArguments,
    ],
  });
}

// What each engine's driver can do beyond the steps every test takes:
//   mobile    emulate a phone: its viewport setting, device pixel ratio, touch
//   touch     put fingers on the page through the browser's own touch events
//   offline   take the browser itself off the network (besides the server)
//   manifest  read the web app manifest as the browser parsed it
const abilities = {
  chromium: { mobile: true, touch: true, offline: true, manifest: true },
  firefox: { mobile: false, touch: false, offline: false, manifest: false },
  webkit: { mobile: false, touch: false, offline: false, manifest: false },
};
const engineNames = Object.keys(abilities);

// WebKitGTK 2.54's network process (Debian 13's security updates) breaks
// when a server cuts a connection that it kept open for the next request,
// as the test server does offline: libsoup's assertions fail, and every
// load after that goes unanswered ("Session terminated without a reply").
// WebKit's test server closes each connection after its answer instead.
const keepsConnections = { chromium: true, firefox: true, webkit: false };

// --- Chromium: one playwright context per page ------------------------------

// Hands a page's console messages and uncaught errors to LISTENER(type,
// text); playwright-core's and puppeteer-core's pages name both events alike.
function forwardConsole(page, listener) {
  page.on('console', (message) => listener(message.type(), message.text()));
  page.on('pageerror', (error) => listener('error', String(error)));
}

function chromiumPage(context, page, options) {
  return {
    raw: page,
    context,
    goto: (url) => page.goto(url).then(() => undefined),
    reload: () => page.reload().then(() => undefined),
    title: () => page.title(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    addInitScript: (fn) => page.addInitScript(fn),
    onConsole: (listener) => forwardConsole(page, listener),
    mouseMove: (x, y, steps = 1) => page.mouse.move(x, y, { steps }),
    mouseClick: (x, y) => page.mouse.click(x, y),
    tap: (x, y) => page.touchscreen.tap(x, y),
    setViewport: (width, height) => page.setViewportSize({ width, height }),
    screenshot: async (selector, file) => {
      await page.locator(selector).screenshot({ path: file, scale: 'device' });
    },
    setOffline: (offline) => context.setOffline(offline),
    cdp: () => context.newCDPSession(page),
    close: () => context.close(),
    options,
  };
}

async function chromiumEngine({ webgl = true } = {}) {
  const browser = await launchChromium(webgl ? webglOnTheCpu : ['--disable-webgl', '--disable-3d-apis']);
  return {
    newPage: async ({ width = 800, height = 636, mobile = false, deviceScaleFactor, screen } = {}) => {
      const context = await browser.newContext({
        viewport: { width, height },
        ...(mobile ? { isMobile: true, hasTouch: true } : {}),
        ...(deviceScaleFactor ? { deviceScaleFactor } : {}),
        ...(screen ? { screen } : {}),
      });
      return chromiumPage(context, await context.newPage(), { width, height });
    },
    close: () => browser.close(),
  };
}

// --- Firefox: puppeteer-core over WebDriver BiDi ----------------------------

// Sound waits for a gesture (web audio included), and full screen stays
// inside the window: on an X server without a window manager the window
// would never be told that it is full screen.
const firefoxPreferences = {
  'media.autoplay.default': 1,
  'media.autoplay.blocking_policy': 0,
  'media.autoplay.block-webaudio': true,
  'full-screen-api.ignore-widgets': true,
  'full-screen-api.warning.timeout': 0,
  'full-screen-api.transition-duration.enter': '0 0',
  'full-screen-api.transition-duration.leave': '0 0',
  'browser.shell.checkDefaultBrowser': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'app.update.enabled': false,
};

// Sets PAGE's viewport to WIDTH x HEIGHT with WebDriver BiDi's
// browsingContext.setViewport alone. puppeteer's page.setViewport sends
// emulation.setScreenOrientationOverride with it, which Firefox has only
// from 144 on: Firefox ESR 140 (Debian 12's main archive) answers
// "unknown command", and the game never reads the screen's orientation.
// (The frame's browsingContext is puppeteer-core's own BiDi object, which
// tests/web/package-lock.json pins with it.)
function setFirefoxViewport(page, width, height) {
  const context = page.mainFrame().browsingContext;
  if (typeof context?.setViewport !== 'function') {
    throw new Error('puppeteer-core has no browsingContext.setViewport on its BiDi frames: ' +
      'install the version that tests/web/package-lock.json pins');
  }
  return context.setViewport({ viewport: { width, height }, devicePixelRatio: null });
}

async function firefoxEngine({ webgl = true } = {}) {
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: commandPath('PLIMBO_FIREFOX', 'firefox-esr'),
    headless: false,
    env: scratchEnvironment(),
    defaultViewport: null,
    extraPrefsFirefox: { ...firefoxPreferences, 'webgl.disabled': !webgl },
  });
  return {
    newPage: async ({ width = 800, height = 636 } = {}) => {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const setViewport = (newWidth, newHeight) => setFirefoxViewport(page, newWidth, newHeight);
      await setViewport(width, height);
      return {
        raw: page,
        goto: (url) => page.goto(url, { waitUntil: 'load' }).then(() => undefined),
        reload: () => page.reload({ waitUntil: 'load' }).then(() => undefined),
        title: () => page.title(),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        addInitScript: (fn) => page.evaluateOnNewDocument(fn),
        onConsole: (listener) => forwardConsole(page, listener),
        mouseMove: (x, y, steps = 1) => page.mouse.move(x, y, { steps }),
        mouseClick: (x, y) => page.mouse.click(x, y),
        setViewport,
        screenshot: async (selector, file) => {
          const element = await page.$(selector);
          await element.screenshot({ path: file });
        },
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

// --- WebKitGTK: selenium-webdriver and WebKitWebDriver ----------------------

// Classic WebDriver has no console events and no scripts run before the
// page's own: the test server puts this recorder first into the page
// (serveFolder's PAGE_SCRIPT), and the driver reads what it kept. A script
// that a test wants to run before the page's runs there as soon as the
// navigation has ended, that is once the page has loaded (its module and
// data are still on their way then); WebKit's evaluations are no user
// gestures. (Handing such scripts to the recorder in the address makes
// WebKitWebDriver's navigation never end.)
const pageScript = {
  webkit: `(() => {
  const kept = window.plimboConsole = [];
  const keep = (type, args) => kept.push([type, args.map(String).join(' ')]);
  for (const type of ['log', 'info', 'warn', 'error']) {
    const original = console[type];
    console[type] = (...args) => { keep(type === 'warn' ? 'warning' : type, args); original.apply(console, args); };
  }
  addEventListener('error', (event) => keep('error', [event.message]));
  addEventListener('unhandledrejection', (event) => keep('error', ['Unhandled rejection: ' + event.reason]));
})();`,
};

const freePort = () => new Promise((resolve, reject) => {
  const probe = net.createServer();
  probe.on('error', reject);
  probe.listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

async function webkitEngine({ webgl = true } = {}) {
  const { Builder } = require('selenium-webdriver');
  const port = await freePort();
  // In a process group of its own, with the browsers it starts, so that
  // close() ends them all even when the driver has gone first.
  const driverProcess = spawn(commandPath('PLIMBO_WEBKIT_DRIVER', 'WebKitWebDriver'), [`--port=${port}`],
    { stdio: 'ignore', env: scratchEnvironment(), detached: true });
  // Once ended, the group's number is free for another program's group, so
  // it is signalled once and the exit hook goes with it.
  let ended = false;
  const endAll = () => {
    if (ended) return;
    ended = true;
    process.off('exit', endAll);
    try { process.kill(-driverProcess.pid, 'SIGKILL'); } catch { /* already gone */ }
  };
  process.on('exit', endAll);
  for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => process.exit(1));
  // The browser of a session and its helpers: the living processes of the
  // driver's group other than the driver.
  const browserProcesses = () => fs.readdirSync('/proc').filter((name) => /^[0-9]+$/.test(name)).filter((pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const [state, , group] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      return state !== 'Z' && Number(group) === driverProcess.pid && Number(pid) !== driverProcess.pid;
    } catch {
      return false;
    }
  }).map(Number);
  // On a busy machine a session started while the last one's browser was
  // still on its way out was seen to get no browser at all, and the driver
  // to wait for one for ever: a page's close waits until its browser has
  // gone (and ends what is left of it after half a minute).
  const browserGone = async () => {
    for (let look = 0; look < 120 && browserProcesses().length > 0; look++) await sleep(250);
    for (const pid of browserProcesses()) {
      try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
    }
  };
  const miniBrowser = process.env.PLIMBO_MINIBROWSER ||
    ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib/i386-linux-gnu', '/usr/lib']
      .map((folder) => `${folder}/webkit2gtk-4.1/MiniBrowser`).find((file) => fs.existsSync(file));
  // The driver takes a moment to listen.
  for (let attempt = 0; ; attempt++) {
    const listening = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (listening) break;
    if (attempt > 200 || driverProcess.exitCode !== null) throw new Error('WebKitWebDriver did not start');
    await sleep(50);
  }
  const capabilities = {
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': {
      binary: miniBrowser,
      args: ['--automation', `--enable-webgl=${webgl}`, '--media-playback-requires-user-gesture=true',
        '--enable-fullscreen=true'],
    },
  };
  const sessions = new Set();
  return {
    newPage: async ({ width = 800, height = 636 } = {}) => {
      // A session of its own for each page: its own window, storage and cache.
      const driver = await new Builder().usingServer(`http://127.0.0.1:${port}/`).withCapabilities(capabilities).build();
      const session = { driver, stop: () => clearInterval(polling) };
      sessions.add(session);
      const initScripts = [];
      let consoleRead = 0;
      const listeners = [];
      // The window's size that gives the page WIDTH x HEIGHT: the browser's
      // own bars take the rest. MiniBrowser's window is never narrower than
      // its toolbar: a narrower page gets that narrowest window.
      const setViewport = async (wantedWidth, wantedHeight) => {
        let rect = { x: 0, y: 0, width: wantedWidth, height: wantedHeight };
        for (let attempt = 0; attempt < 4; attempt++) {
          await driver.manage().window().setRect(rect);
          // Right after a resize WebKitWebDriver can fail to read a script's
          // result once; it reads it again.
          let size = null;
          for (let read = 0; size === null; read++) {
            size = await driver.executeScript('return [innerWidth, innerHeight]').catch((error) => {
              if (read >= 5) throw error;
              return null;
            });
          }
          const [innerWidth, innerHeight] = size;
          if (innerWidth === wantedWidth && innerHeight === wantedHeight) return;
          const outer = await driver.manage().window().getRect();
          rect = { x: 0, y: 0, width: Math.max(1, outer.width + wantedWidth - innerWidth),
            height: Math.max(1, outer.height + wantedHeight - innerHeight) };
        }
      };
      const readConsole = async () => {
        const kept = await driver.executeScript('return window.plimboConsole || []').catch(() => []);
        for (const [type, text] of kept.slice(consoleRead)) for (const listener of listeners) listener(type, text);
        consoleRead = kept.length;
      };
      // WebKitWebDriver takes one command at a time: a second one sent
      // while a navigation is under way can leave both unanswered.
      let last = Promise.resolve();
      const serial = (command) => {
        const result = last.then(command);
        last = result.catch(() => {});
        return result;
      };
      let polling = null;
      let pollQueued = false;
      const startPolling = () => {
        // (Not one that keeps the process alive: a page whose engine was
        // closed without it goes on no longer.)
        polling ??= setInterval(() => {
          if (pollQueued) return;
          pollQueued = true;
          serial(readConsole).finally(() => { pollQueued = false; });
        }, 100).unref();
      };
      const pointer = { x: 0, y: 0 };
      const run = (fn, arg) => driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         Promise.resolve((${fn}).apply(null, arguments[0] === undefined ? [] : [arguments[0]]))
           .then((value) => done({ value }), (error) => done({ error: String(error) }));`, arg);
      await setViewport(width, height);
      const page = {
        raw: driver,
        goto: async (url) => {
          consoleRead = 0;
          await driver.get(url);
          for (const source of initScripts) await driver.executeScript(source);
        },
        reload: async () => {
          consoleRead = 0;
          await driver.navigate().refresh();
          for (const source of initScripts) await driver.executeScript(source);
        },
        title: () => driver.getTitle(),
        evaluate: async (fn, arg) => {
          const { value, error } = await run(fn, arg);
          if (error) throw new Error(error);
          return value;
        },
        // Run from the next goto on, once the page has loaded (see above).
        addInitScript: (fn) => { initScripts.push(`(${fn})()`); },
        onConsole: (listener) => {
          listeners.push(listener);
          startPolling();
        },
        mouseMove: async (x, y, steps = 1) => {
          const actions = driver.actions({ async: true });
          for (let step = 1; step <= steps; step++) {
            actions.move({ x: Math.round(pointer.x + ((x - pointer.x) * step) / steps),
              y: Math.round(pointer.y + ((y - pointer.y) * step) / steps), duration: 0 });
          }
          await actions.perform();
          Object.assign(pointer, { x, y });
        },
        mouseClick: async (x, y) => {
          await driver.actions({ async: true }).move({ x: Math.round(x), y: Math.round(y), duration: 0 }).click().perform();
          Object.assign(pointer, { x, y });
        },
        setViewport,
        // WebKit's element screenshots leave a WebGL canvas black; its
        // window's screenshot has what the player sees (one device pixel to
        // a CSS pixel here), cut to the element's box.
        screenshot: async (selector, file) => {
          const box = await driver.executeScript(`const { x, y, width, height } =
            document.querySelector(arguments[0]).getBoundingClientRect(); return [x, y, width, height].map(Math.round);`,
          selector);
          fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
          execFileSync('convert', [file, '-crop', `${box[2]}x${box[3]}+${box[0]}+${box[1]}`, '+repage', file]);
        },
        close: async () => {
          clearInterval(polling);
          sessions.delete(session);
          await driver.quit().catch(() => {});
          await browserGone();
        },
      };
      for (const [name, method] of Object.entries(page)) {
        if (typeof method === 'function' && !['addInitScript', 'onConsole'].includes(name)) {
          page[name] = (...args) => serial(() => method(...args));
        }
      }
      return page;
    },
    close: async () => {
      for (const { driver, stop } of sessions) {
        stop();
        await driver.quit().catch(() => {});
      }
      endAll();
    },
  };
}

const launchers = { chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine };

// launchEngine(NAME, { webgl }): the engine, started, with newPage(OPTIONS)
// and close(); OPTIONS: width and height of the page's window, and where the
// engine can (abilities.NAME.mobile) mobile and deviceScaleFactor. Its
// pageScript and keepAlive are for serveFolder.
async function launchEngine(name, options = {}) {
  if (!launchers[name]) throw new Error(`no browser engine "${name}": one of ${engineNames.join(', ')}`);
  const engine = await launchers[name](options);
  return { name, can: abilities[name], pageScript: pageScript[name] || null, keepAlive: keepsConnections[name], ...engine };
}

// A setting the browser tests are given by tools/test-web.sh, which builds
// what they test.
function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run tools/test-web.sh`);
  return value;
}

// The SHA-256 of each file of NAMES, in hex, as PAGE gets it now (from its
// service worker's cache where that serves it).
function digestsAsServed(page, names) {
  return page.evaluate(async (files) => {
    const digests = {};
    for (const name of files) {
      const bytes = await (await fetch(name)).arrayBuffer();
      digests[name] = [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
        .map((byte) => byte.toString(16).padStart(2, '0')).join('');
    }
    return digests;
  }, names);
}

module.exports = {
  serveFolder, launchChromium, webglOnTheCpu, launchEngine, engineNames, abilities, waitFor, sleep, setting, digestsAsServed,
};
