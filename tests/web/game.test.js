// The web build in one browser engine, played as a player would:
// the page and its scene, the cups following the pointer on each half,
// falling balls, the sound waiting for a click or a tap, a quiet console,
// the fit on phone, laptop and desktop screens, touch, full screen, the
// progress bar and a failed download, offline play and a rebuild, the web
// app manifest, the report line of a browser without WebGL, and WebGL
// drawing the same pixels as SDL's software renderer on the desktop.
// Screenshots are read with the desktop tests' screen probe. The engine
// is PLIMBO_ENGINE (chromium, firefox or webkit; tests/web/browser.js);
// a test whose step that engine's driver cannot take says so in its name
// and is skipped there.
// Run by tools/test-web.sh, which builds everything, runs this file once
// for each engine, and sets:
//   PLIMBO_WEB_DIR       the built page (build/web)
//   PLIMBO_WEB_CHANGED   the same page rebuilt with a mirrored jungle.png
//   PLIMBO_WEB_PROBES    the folder of the browser build of renderer_agreement
//   PLIMBO_SCREEN_PROBE  the desktop's screen_probe
//   PLIMBO_AGREEMENT     the desktop's renderer_agreement
//   PLIMBO_ASSETS        the asset folder
//   PLIMBO_CHANGED_ASSETS the asset folder of the rebuilt page
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { after, before, describe, test } = require('node:test');
const { serveFolder, launchEngine, abilities, waitFor, setting, digestsAsServed } = require('./browser.js');

const webDir = setting('PLIMBO_WEB_DIR');
const changedWebDir = setting('PLIMBO_WEB_CHANGED');
const probesDir = setting('PLIMBO_WEB_PROBES');
const screenProbe = setting('PLIMBO_SCREEN_PROBE');
const desktopAgreement = setting('PLIMBO_AGREEMENT');
const assets = setting('PLIMBO_ASSETS');
const changedAssets = setting('PLIMBO_CHANGED_ASSETS');
const engineName = process.env.PLIMBO_ENGINE || 'chromium';
const work = fs.mkdtempSync(path.join(os.tmpdir(), `plimbo-web-${engineName}-`));
const can = abilities[engineName];
if (!can) throw new Error(`PLIMBO_ENGINE=${engineName}: not one of ${Object.keys(abilities).join(', ')}`);
// A test that needs ABILITY (browser.js) runs only in the engines that have
// it; its name says which they are.
const enginesThatCan = (ability) => Object.keys(abilities).filter((name) => abilities[name][ability]);
const onlyWith = (ability) => ({
  label: ` (${enginesThatCan(ability).join(' and ')} only)`,
  options: can[ability] ? {} : { skip: `${engineName}'s driver cannot ${ability === 'mobile' ? 'emulate a phone'
    : ability === 'touch' ? 'touch the page' : ability === 'offline' ? 'take the browser offline'
      : 'read the parsed manifest'}` },
});

const probe = (...args) => execFileSync(screenProbe, args.map(String), { encoding: 'utf8' });


// The slim bar under the game holds the full-screen button.
const barHeight = 36;
// A window in which the canvas shows at exactly 800 x 600.
const gameSizedWindow = { width: 800, height: 600 + barHeight };

let browser;
let server;
// A server of FOLDER that gives this engine's driver its way into the page.
const serve = (folder) => serveFolder(folder, { pageScript: browser.pageScript, keepAlive: browser.keepAlive });
before(async () => {
  browser = await launchEngine(engineName);
  server = await serve(webDir);
});
after(async () => {
  await browser?.close();
  await server?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Whether the element SELECTOR takes space on the page and is not hidden.
const isVisible = (page, selector) => page.evaluate((wanted) => {
  const element = document.querySelector(wanted);
  return element !== null && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
}, selector);
const innerText = (page, selector) => page.evaluate((wanted) => document.querySelector(wanted).innerText, selector);
const boxOf = (page, selector) => page.evaluate((wanted) => {
  const { x, y, width, height } = document.querySelector(wanted).getBoundingClientRect();
  return { x, y, width, height };
}, selector);
async function waitVisible(page, selector, what = `${selector} is not shown`) {
  await waitFor(() => isVisible(page, selector), what);
}
async function clickOn(page, selector) {
  const box = await boxOf(page, selector);
  await page.mouseClick(box.x + box.width / 2, box.y + box.height / 2);
}

// A page of the game in a window, storage and cache of its own (OPTIONS:
// width and height, and mobile and deviceScaleFactor where the engine can
// emulate a phone); console errors and uncaught exceptions are collected.
// Returns once the first frame is shown; without one, the page is closed
// (an engine whose driver holds one session at a time would refuse every
// later page) and the failure says what the page showed instead.
async function openGame(options = {}, url = server.url) {
  const page = await browser.newPage({ ...gameSizedWindow, ...options });
  const errors = [];
  page.onConsole((type, text) => { if (type === 'error') errors.push(text); });
  try {
    await page.goto(url);
    await waitVisible(page, '#canvas', async () => `the game showed no first frame (${await pageState(page, errors)})`);
  } catch (failure) {
    await page.close().catch(() => {});
    throw failure;
  }
  return { page, errors };
}

// What a page shows, for a failure's message: its load state, the loading
// bar and the report line, and the console's errors.
async function pageState(page, errors) {
  const shown = await page.evaluate(() => {
    const text = (id) => document.getElementById(id)?.innerText.trim() || '';
    return `document ${document.readyState}, loading: '${text('loading')}', progress ` +
      `${document.getElementById('progress')?.value}, report: '${text('report')}'`;
  }).catch((error) => `the page did not answer: ${error.message}`);
  return `${shown}; console errors: ${errors.length ? errors.join(' | ') : 'none'}`;
}

let shots = 0;
// The canvas as the player sees it, as a PNG file of its device pixels.
async function screenshot(page) {
  const file = path.join(work, `shot-${++shots}.png`);
  await page.screenshot('#canvas', file);
  return file;
}
const brownNear = (shot, x, y) => Number(probe('colour-near', shot, x, y, 99, 80, 50));
// Both strokes of a cup drawn at hand point (x, y), in the game's pixels.
const cupAt = (shot, x, y) => brownNear(shot, x + 15, y - 15) >= 5 && brownNear(shot, x - 15, y - 15) >= 5;
const sceneMatches = async (page, background) =>
  probe('scene', await screenshot(page), path.join(background, 'jungle.png'),
    path.join(background, 'soda_plimbor.png')).trim().split(' ').map(Number);
async function showsScene(page, background) {
  const matches = await sceneMatches(page, background);
  lastSceneMatches = matches;
  return matches.every((m) => m >= 0.95);
}
let lastSceneMatches = [];

// The canvas's box, and where game point (x, y) is in the window.
async function gameGeometry(page) {
  const box = await boxOf(page, '#canvas');
  const scale = box.width / 800;
  return { box, at: (x, y) => ({ x: box.x + x * scale, y: box.y + y * scale }) };
}

describe(`${engineName}: the game in a window of its size`, () => {
  let game;
  let geometry;
  before(async () => {
    game = await openGame();
    geometry = await gameGeometry(game.page);
  });
  after(() => game?.page.close());
  const pointAt = (x, y) => {
    const point = geometry.at(x, y);
    return game.page.mouseMove(point.x, point.y);
  };

  test('the page: PLIMBO, its icon, an 800 x 600 canvas showing the scene, how to play and the sound', async () => {
    const { page } = game;
    assert.equal(await page.title(), 'PLIMBO');
    const iconAddress = await page.evaluate(() => document.querySelector('link[rel="icon"]').href);
    assert.equal(iconAddress, server.url + 'favicon.png');
    const icon = await fetch(iconAddress);
    assert.ok(icon.ok, `favicon.png: HTTP ${icon.status}`);
    const gameIcon = fs.readFileSync(path.join(__dirname, '../../packaging/icons/plimbo-32.png'));
    assert.ok(Buffer.from(await icon.arrayBuffer()).equals(gameIcon), 'favicon.png is not the game\'s icon');
    assert.deepEqual([geometry.box.width, geometry.box.height], [800, 600]);
    assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [800, 600]);
    assert.match(await innerText(page, '#how-to-play'), /mouse.*finger/i);
    assert.match(await innerText(page, '#sound'), /click or tap.*sound/i);
    assert.equal(await isVisible(page, '#notes'), true, 'the notes are not shown at the start');
    assert.equal(await isVisible(page, '#loading'), false, 'the progress bar stays after the first frame');
    assert.equal(await isVisible(page, '#report'), false);

    // As on the desktop: the pointer on the right half keeps the left arm
    // at rest and the right one reaching up beside the figure. The notes
    // fold away once the game is played, and leave it all to see.
    await pointAt(620, 420);
    await waitFor(async () => !(await isVisible(page, '#notes')), 'the notes still lie over the game');
    let matches = [];
    await waitFor(async () => {
      matches = await sceneMatches(page, assets);
      return matches[0] >= 0.95 && matches[1] >= 0.95;
    }, () => `the canvas does not show the background and the figure in their places: ${matches}`);
  });

  test('the cup of the pointer\'s half follows the pointer', async () => {
    await pointAt(700, 300);
    await waitFor(async () => cupAt(await screenshot(game.page), 700, 300),
      'the right cup is not under the pointer at (700, 300)');
    await pointAt(150, 300);
    // An idle hand needs over 130 frames to settle on its rest point.
    await waitFor(async () => {
      const shot = await screenshot(game.page);
      return cupAt(shot, 150, 300) && cupAt(shot, 600, 480);
    }, 'the left cup is not under the pointer at (150, 300) with the right one at rest');
  });

  test('balls appear at the top and fall past the figure', async () => {
    await pointAt(790, 5);
    let seenHigh = false;
    let seenLow = false;
    await waitFor(async () => {
      for (const line of probe('red-rows', await screenshot(game.page)).trim().split('\n').filter(Boolean)) {
        const [y, count] = line.split(' ').map(Number);
        if (count < 3) continue;
        seenHigh ||= y < 300;
        seenLow ||= y >= 450;
      }
      return seenHigh && seenLow;
    }, () => `balls seen in the upper half: ${seenHigh}, past the figure: ${seenLow}`);
  });
});

// The sound's state as the page sees it, told on the console by a script
// that runs in the page. Every evaluation through playwright counts as a
// user gesture, which would let the audio context start: this test makes
// none until its own click or tap. (The engine with no console events,
// WebKit, reads its console by evaluations, which are no gestures there.)
function reportAudioState() {
  const timer = setInterval(() => {
    const context = window.Module?.SDL2?.audioContext;
    if (!context || document.getElementById('canvas').hidden) return;
    clearInterval(timer);
    console.log(`plimbo audio ${context.state}`);
    context.addEventListener('statechange', () => console.log(`plimbo audio ${context.state}`));
  }, 50);
}
// An audio context that waits for a gesture is "suspended"; WebKitGTK 2.54
// (Debian 13's security updates; 2.50 says "suspended") calls it
// "interrupted", its state for a context the browser holds back, and
// starts it on a click all the same.
const silentStates = ['suspended', 'interrupted'];
// Every engine runs with its autoplay policy pinned to needing a gesture
// (tests/web/browser.js). In a window of the game's size the canvas is
// at (0, 0), 800 x 600, so game point (700, 300) is known beforehand.
const gestures = [
  { name: 'a click', needs: null, options: {}, act: (page) => page.mouseClick(700, 300) },
  { name: 'a tap', needs: 'touch', options: { mobile: true }, act: (page) => page.tap(700, 300) },
];
for (const { name, needs, options, act } of gestures) {
  const only = needs ? onlyWith(needs) : { label: '', options: {} };
  test(`${engineName}: the sound waits for a gesture, as the page says, and ${name} starts it${only.label}`,
    only.options, async () => {
      const page = await browser.newPage({ ...gameSizedWindow, ...options });
      try {
        const states = [];
        page.onConsole((type, text) => {
          const words = text.split(' ');
          if (words[0] === 'plimbo' && words[1] === 'audio') states.push(words[2]);
        });
        await page.addInitScript(reportAudioState);
        await page.goto(server.url);
        await waitFor(() => states.length > 0, 'the game showed no frame with an audio context');
        assert.deepEqual(states.filter((state) => !silentStates.includes(state)), [],
          `the sound started before any gesture: ${states}`);
        await act(page);
        await waitFor(() => states.includes('running'), () => `the sound did not start on ${name}: ${states}`);
      } finally {
        await page.close();
      }
    });
}

test(`${engineName}: the console shows no errors while the game is played`, async () => {
  const { page, errors } = await openGame();
  try {
    const geometry = await gameGeometry(page);
    const left = geometry.at(150, 300);
    const right = geometry.at(700, 300);
    await page.mouseClick(right.x, right.y);
    await page.mouseMove(left.x, left.y, 10);
    await waitFor(async () => cupAt(await screenshot(page), 150, 300), 'the left cup did not follow the pointer');
    await page.mouseMove(right.x, right.y, 10);
    await waitFor(async () => cupAt(await screenshot(page), 700, 300), 'the right cup did not follow the pointer');
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

// Phones in both orientations (touch, with the viewport setting honoured,
// where the engine can emulate a phone; elsewhere a window of the phone's
// size), a small laptop and a desktop.
const screens = [
  { name: 'phone, portrait', width: 390, height: 844, mobile: true },
  { name: 'phone, landscape', width: 844, height: 390, mobile: true },
  { name: 'small laptop', width: 1024, height: 600, mobile: false },
  { name: 'desktop', width: 1920, height: 1080, mobile: false },
];
const mobileOptions = (mobile) => (mobile && can.mobile ? { mobile: true } : {});

// The whole canvas is in the window, at 4:3, filling at least 90 % of the
// limiting side.
async function assertFits(page, what) {
  const { box } = await gameGeometry(page);
  const { width, height, scale } = await page.evaluate(() => ({
    width: document.documentElement.clientWidth,
    height: document.documentElement.clientHeight,
    scale: visualViewport.scale,
  }));
  assert.equal(scale, 1, `${what}: the page is zoomed to ${scale}`);
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width + 0.5 && box.y + box.height <= height + 0.5,
    `${what}: the canvas ${JSON.stringify(box)} is not inside the ${width} x ${height} window`);
  assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4, `${what}: the canvas is ${box.width} x ${box.height}, not 4:3`);
  const filled = Math.max(box.width / width, box.height / height);
  assert.ok(filled >= 0.9, `${what}: the canvas fills only ${(100 * filled).toFixed(1)} % of the limiting side`);
}

// The same, for a window that changes its size by itself, as on entering
// full screen: it does so a moment after the page's state says full screen,
// a long moment on a busy machine. The last look's failure is the one told.
async function assertFitsOnceSettled(page, what) {
  let lastFailure;
  const fits = async () => {
    try {
      await assertFits(page, what);
      return true;
    } catch (failure) {
      lastFailure = failure;
      return false;
    }
  };
  await waitFor(fits, () => lastFailure.message);
}

describe(`${engineName}: the game on every screen`, () => {
  for (const { name, width, height, mobile } of screens) {
    test(`${name} (${width} x ${height}): the whole game fits, and fits again after rotation and resizing`, async () => {
      const { page } = await openGame({ width, height, ...mobileOptions(mobile) });
      try {
        await assertFits(page, `${width} x ${height}`);
        await page.setViewport(height, width);
        await assertFits(page, `turned to ${height} x ${width}`);
        await page.setViewport(Math.round(width * 0.8), height);
        await assertFits(page, `resized to ${Math.round(width * 0.8)} x ${height}`);
      } finally {
        await page.close();
      }
    });
  }

  // A finger put down on the canvas and dragged, through the browser's own
  // touch events; it stays down until the check is done.
  async function dragFinger(page, cdp, from, to) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [from] });
    for (let step = 1; step <= 10; step++) {
      const point = { x: from.x + ((to.x - from.x) * step) / 10, y: from.y + ((to.y - from.y) * step) / 10 };
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [point] });
    }
  }
  const lift = (cdp) => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });

  const touch = onlyWith('touch');
  for (const { name, width, height } of screens.filter((screen) => screen.mobile)) {
    test(`${name}: a finger dragged on each half brings that half's cup under it, and the page stays put${touch.label}`,
      touch.options, async () => {
      // The device pixel ratio that gives the canvas 800 device pixels
      // across, so that the screenshots hold the game's own pixels.
      const sizing = await openGame({ width, height, mobile: true });
      const cssWidth = (await gameGeometry(sizing.page)).box.width;
      await sizing.page.close();
      const { page } = await openGame({ width, height, mobile: true, deviceScaleFactor: 800 / cssWidth });
      try {
        const cdp = await page.cdp();
        const geometry = await gameGeometry(page);
        const drags = [
          { half: 'left', from: [300, 200], to: [150, 300], rest: [600, 480] },
          { half: 'right', from: [500, 200], to: [650, 300], rest: [200, 480] },
        ];
        for (const { half, from, to, rest } of drags) {
          await dragFinger(page, cdp, geometry.at(...from), geometry.at(...to));
          await waitFor(async () => {
            const shot = await screenshot(page);
            return cupAt(shot, ...to) && cupAt(shot, ...rest);
          }, `the ${half} cup is not under the finger at (${to}) with the other at rest`);
          await lift(cdp);
        }
        const view = await page.evaluate(() => ({
          scrollX, scrollY, scale: visualViewport.scale, left: visualViewport.offsetLeft, top: visualViewport.offsetTop,
        }));
        assert.deepEqual(view, { scrollX: 0, scrollY: 0, scale: 1, left: 0, top: 0 }, 'the page scrolled or zoomed');
        assert.equal(await page.evaluate(() => String(getSelection())), '', 'the drags selected text');
      } finally {
        await page.close();
      }
    });
  }
});

// Headless Chromium enters full screen but keeps its window's size (and
// leaves the Escape key, the browser's own, to a window it has not got); a
// browser with a screen makes the window the screen, which the test does
// by hand once the page is in full screen. Firefox keeps its full screen
// inside its window (browser.js), which the page then fills whole, and
// WebKit's window becomes the X server's screen itself; there a change of
// the window's size would end full screen (or, in Firefox, the browser).
const fullScreenNeedsTheScreensSize = engineName === 'chromium';
test(`${engineName}: full screen: the button enters it with the game at 4:3 on the whole screen, and leaves it again`, async () => {
  const screen = { width: 1280, height: 800 };
  const { page } = await openGame({ width: 1024, height: 600, screen });
  try {
    const button = '#full-screen';
    assert.match(await innerText(page, button), /^full screen$/i);
    await clickOn(page, button);
    await waitFor(() => page.evaluate(() => document.fullscreenElement === document.documentElement),
      'the page did not enter full screen');
    if (fullScreenNeedsTheScreensSize) await page.setViewport(screen.width, screen.height);
    await assertFitsOnceSettled(page, 'full screen');
    // The button's words change on the page's fullscreenchange event,
    // which may come a frame after the state.
    await waitFor(async () => /leave full screen/i.test(await innerText(page, button)),
      async () => `in full screen the button says "${await innerText(page, button)}"`);
    await clickOn(page, button);
    await waitFor(() => page.evaluate(() => document.fullscreenElement === null), 'the button did not leave full screen');
    await waitFor(async () => /^full screen$/i.test(await innerText(page, button)), 'the button still says to leave full screen');
  } finally {
    await page.close();
  }
});

describe(`${engineName}: the first visit`, () => {
  test('a progress bar shows the download, reaches its end and gives way to the game', async () => {
    // About 1.2 Mbit/s, from the server in any engine: the download takes
    // seconds, not milliseconds.
    const slow = await serve(webDir);
    slow.bytesPerSecond = 150000;
    const page = await browser.newPage(gameSizedWindow);
    try {
      const bar = () => page.evaluate(() => ({
        shown: !document.getElementById('loading').hidden, value: progress.value, max: progress.max,
      }));
      // Classic WebDriver returns from a navigation only once the page has
      // loaded; the page's scripts start at once, their downloads later.
      const loaded = page.goto(slow.url);
      await loaded;
      await waitFor(async () => {
        const { shown, value, max } = await bar();
        return shown && value > 0 && value < max;
      }, async () => `the progress bar is not seen part way: ${JSON.stringify(await bar())}`);
      await waitVisible(page, '#canvas', 'the game showed no first frame after the download');
      const { shown, value, max } = await bar();
      assert.equal(shown, false, 'the progress bar is still shown with the game');
      const sizes = ['plimbo.wasm', 'plimbo.data'].reduce((sum, name) => sum + fs.statSync(path.join(webDir, name)).size, 0);
      assert.deepEqual([value, max], [sizes, sizes], 'the bar did not run to the bytes of the module and the data');
    } finally {
      await page.close();
      await slow.close();
    }
  });

  for (const missing of ['plimbo.wasm', 'plimbo.data', 'plimbo.js']) {
    test(`a page whose ${missing} answers 404 says so in one plain line`, async () => {
      const broken = await serve(webDir);
      broken.missing.add(missing);
      const page = await browser.newPage(gameSizedWindow);
      try {
        await page.goto(broken.url);
        await waitVisible(page, '#report', 'no report line is shown');
        assert.match(await innerText(page, '#report'), new RegExp(`^PLIMBO could not load ${missing.replace('.', '\\.')}`));
        for (const id of ['#canvas', '#loading', '#notes']) {
          assert.equal(await isVisible(page, id), false, `${id} is still shown`);
        }
      } finally {
        await page.close();
        await broken.close();
      }
    });
  }
});

// Offline is the server gone, in every engine; where the driver can, the
// browser is taken off the network as well.
test(`${engineName}: offline after one visit, and a rebuild with a changed asset replaces every file at once`, async () => {
  const site = await serve(webDir);
  const { page } = await openGame({}, site.url);
  const cacheNames = () => page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith('plimbo-')));
  // A cache is named by the build and the worker's scope.
  const workerCache = (folder) => `${fs.readFileSync(path.join(folder, 'service-worker.js'), 'utf8').match(/'(plimbo-[0-9a-f]+)'/)[1]} ${site.url}`;
  // The offline copy is complete once the worker of this build controls the page.
  const settled = async (folder) => {
    await waitFor(async () => {
      const names = await cacheNames();
      const controlled = await page.evaluate(() => navigator.serviceWorker.controller !== null);
      return controlled && names.length === 1 && names[0] === workerCache(folder);
    }, async () => `the caches are ${await cacheNames()}, not only ${workerCache(folder)}`);
  };
  // The files a build's worker lists, with their digests, and the digests
  // of those files as the page gets them now.
  const listedIn = (folder) => JSON.parse(fs.readFileSync(path.join(folder, 'service-worker.js'), 'utf8')
    .match(/const files = (\{[^}]*\})/)[1]);
  const filesServedFrom = (folder) => digestsAsServed(page, Object.keys(listedIn(folder)));
  // The pointer moved into the game steers, and folds the notes away.
  const steers = async () => {
    const geometry = await gameGeometry(page);
    const start = geometry.at(600, 350);
    const point = geometry.at(700, 300);
    await page.mouseMove(start.x, start.y);
    await page.mouseMove(point.x, point.y, 5);
    await waitFor(async () => cupAt(await screenshot(page), 700, 300), 'the right cup does not follow the pointer');
  };
  const reloadOffline = async () => {
    if (can.offline) await page.setOffline(true);
    site.offline = true;
    await page.reload();
    await waitVisible(page, '#canvas', 'offline, the game showed no first frame');
  };
  const goOnline = async () => {
    site.offline = false;
    if (can.offline) await page.setOffline(false);
  };
  try {
    await settled(webDir);
    await reloadOffline();
    await steers();
    await waitFor(() => showsScene(page, assets), 'offline, the game does not show its scene');
    assert.deepEqual(await filesServedFrom(webDir), listedIn(webDir));

    // The rebuild: the same address now serves the page with the mirrored jungle.
    await goOnline();
    site.folder = changedWebDir;
    await page.reload();
    await waitVisible(page, '#canvas', 'after the rebuild the game showed no first frame');
    await steers();
    await waitFor(() => showsScene(page, changedAssets),
      () => `after the rebuild the game does not show the changed jungle: ${lastSceneMatches}`);
    await settled(changedWebDir);
    await reloadOffline();
    await steers();
    await waitFor(() => showsScene(page, changedAssets), 'offline after the rebuild, the game does not show the changed jungle');
    assert.deepEqual(await filesServedFrom(changedWebDir), listedIn(changedWebDir));
    assert.notDeepEqual(listedIn(changedWebDir), listedIn(webDir));
  } finally {
    await page.close();
    await site.close();
  }
});

const manifestReader = onlyWith('manifest');
test(`${engineName}: the web app manifest: PLIMBO, its two icons from the game's art, for a game in full screen${manifestReader.label}`,
  manifestReader.options, async () => {
  const { page } = await openGame();
  try {
    const cdp = await page.cdp();
    const { url, errors, data } = await cdp.send('Page.getAppManifest');
    assert.equal(url, server.url + 'manifest.webmanifest');
    assert.deepEqual(errors, []);
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, 'PLIMBO');
    assert.ok(['fullscreen', 'standalone'].includes(manifest.display), `display: ${manifest.display}`);
    const icons = Object.fromEntries(manifest.icons.map((icon) => [icon.sizes, icon.src]));
    for (const size of [192, 512]) {
      const src = icons[`${size}x${size}`];
      assert.ok(src, `no ${size} px icon`);
      const response = await fetch(new URL(src, url).href);
      assert.ok(response.ok, `${src}: HTTP ${response.status}`);
      const png = Buffer.from(await response.arrayBuffer());
      // A PNG's IHDR holds its width and height.
      assert.equal(png.toString('latin1', 1, 4), 'PNG', `${src} is no PNG`);
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `${src} is not ${size} px`);
      assert.ok(png.equals(fs.readFileSync(path.join(__dirname, `../../packaging/icons/plimbo-${size}.png`))),
        `${src} is not the game's icon`);
    }
  } finally {
    await page.close();
  }
});

test(`${engineName}: without WebGL the page shows the game's report line and nothing else`, async () => {
  const blind = await launchEngine(engineName, { webgl: false });
  try {
    const page = await blind.newPage(gameSizedWindow);
    const errors = [];
    page.onConsole((type, text) => { if (type === 'error') errors.push(text); });
    await page.goto(server.url);
    await waitVisible(page, '#report', 'no report line is shown');
    const line = await innerText(page, '#report');
    assert.match(line, /^\[ERROR\] SDL: ./);
    for (const id of ['#canvas', '#loading', '#notes']) {
      assert.equal(await isVisible(page, id), false, `${id} is still shown`);
    }
    // The line still goes to standard error, the console here.
    await waitFor(() => errors.includes(line), () => `the console has not got "${line}": ${errors}`);
  } finally {
    await blind.close();
  }
});

test(`${engineName}: WebGL draws arms, cups and balls pixel for pixel as the desktop's software renderer`, async () => {
  // The desktop's digests, from SDL's software renderer on the dummy drivers.
  const desktopRun = path.join(work, 'desktop');
  fs.mkdirSync(desktopRun);
  for (const file of ['soda_plimbor.png', 'jungle.png', 'monkey.wav']) {
    fs.copyFileSync(path.join(assets, file), path.join(desktopRun, file));
  }
  const desktop = execFileSync(desktopAgreement, ['--digests'], {
    cwd: desktopRun,
    encoding: 'utf8',
    env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy', SDL_RENDER_DRIVER: 'software' },
  });

  const probes = await serve(probesDir);
  const page = await browser.newPage(gameSizedWindow);
  try {
    const lines = [];
    page.onConsole((type, text) => lines.push(text));
    await page.goto(probes.url + 'renderer_agreement.html');
    // Hundreds of poses, each read back from both renderers: minutes on
    // a CPU's WebGL in a busy machine.
    await waitFor(() => lines.some((line) => line.startsWith('exit status')), 'the browser run did not end', 300);
    const summary = lines.find((line) => line.startsWith('renderer: '));
    console.log(`browser: ${summary}`);
    assert.match(summary, /^renderer: opengles2;/);
    assert.match(lines.find((line) => line.startsWith('exit status')), /^exit status 0$/);

    const digests = (text, renderer) => new Map(text.split('\n').filter((line) => line.startsWith('pose '))
      .map((line) => line.split(' ')).map((words) => [words[1], words[words.indexOf(renderer) + 1]]));
    const onDesktop = digests(desktop, 'software');
    const inBrowser = digests(lines.join('\n'), 'picked');
    assert.ok(onDesktop.size > 400, `only ${onDesktop.size} poses drawn on the desktop`);
    assert.equal(inBrowser.size, onDesktop.size);
    const differing = [...onDesktop].filter(([pose, digest]) => inBrowser.get(pose) !== digest).map(([pose]) => pose);
    assert.deepEqual(differing, [], `${differing.length} of ${onDesktop.size} poses differ from the desktop`);
  } finally {
    await page.close();
    await probes.close();
  }
});
