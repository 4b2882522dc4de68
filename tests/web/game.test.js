// The web build in Debian's headless Chromium, played as a player would:
// the page and its scene, the cups following the pointer on each half,
// falling balls, a quiet console, the report line of a browser without
// WebGL, and WebGL drawing the same pixels as SDL's software renderer on
// the desktop. Screenshots are read with the desktop tests' screen probe.
// Run by tools/test-web.sh, which builds everything and sets:
//   PLIMBO_WEB_DIR       the built page (build/web)
//   PLIMBO_WEB_PROBES    the folder of the browser build of renderer_agreement
//   PLIMBO_SCREEN_PROBE  the desktop's screen_probe
//   PLIMBO_AGREEMENT     the desktop's renderer_agreement
//   PLIMBO_ASSETS        the asset folder
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { after, before, describe, test } = require('node:test');
const { serveFolder, launchChromium, webglOnTheCpu } = require('./browser.js');

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run tools/test-web.sh`);
  return value;
}

const webDir = setting('PLIMBO_WEB_DIR');
const probesDir = setting('PLIMBO_WEB_PROBES');
const screenProbe = setting('PLIMBO_SCREEN_PROBE');
const desktopAgreement = setting('PLIMBO_AGREEMENT');
const assets = setting('PLIMBO_ASSETS');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'plimbo-web-'));

const probe = (...args) => execFileSync(screenProbe, args.map(String), { encoding: 'utf8' });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// waitFor(TEST, WHAT): retries TEST every quarter second for up to twenty
// seconds (frames are slower on a busy machine).
async function waitFor(check, what) {
  for (let attempt = 0; attempt < 80; attempt++) {
    if (await check()) return;
    await sleep(250);
  }
  assert.fail(what);
}

// A page of the game in a browser of its own; console errors and uncaught
// exceptions are collected.
async function openGame(server, browserArguments) {
  const browser = await launchChromium(browserArguments);
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(server.url);
  return { browser, page, errors };
}

describe('the web build in Chromium', () => {
  let server;
  let game;
  let canvasBox;
  let shots = 0;

  // The canvas as the player sees it, as a PNG file.
  async function screenshot() {
    const file = path.join(work, `shot-${++shots}.png`);
    await game.page.screenshot({ path: file, clip: canvasBox });
    return file;
  }
  const pointAt = (x, y) => game.page.mouse.move(canvasBox.x + x, canvasBox.y + y);
  const brownNear = (shot, x, y) => Number(probe('colour-near', shot, x, y, 99, 80, 50));
  // Both strokes of a cup drawn at hand point (x, y).
  const cupAt = (shot, x, y) => brownNear(shot, x + 15, y - 15) >= 5 && brownNear(shot, x - 15, y - 15) >= 5;

  before(async () => {
    server = await serveFolder(webDir);
    game = await openGame(server, webglOnTheCpu);
    await game.page.locator('#canvas').waitFor();
    canvasBox = await game.page.locator('#canvas').boundingBox();
  });

  after(async () => {
    await game?.browser.close();
    await server?.close();
  });

  test('the page: PLIMBO, its icon, an 800 x 600 canvas showing the scene, how to play and the sound', async () => {
    const { page } = game;
    assert.equal(await page.title(), 'PLIMBO');
    assert.equal(await page.locator('link[rel="icon"]').getAttribute('href'), 'favicon.png');
    const icon = await page.request.get(server.url + 'favicon.png');
    assert.ok(icon.ok(), `favicon.png: HTTP ${icon.status()}`);
    const gameIcon = fs.readFileSync(path.join(__dirname, '../../packaging/icons/plimbo-32.png'));
    assert.ok((await icon.body()).equals(gameIcon), 'favicon.png is not the game\'s icon');
    assert.deepEqual([canvasBox.width, canvasBox.height], [800, 600]);
    assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [800, 600]);
    assert.match(await page.locator('#how-to-play').innerText(), /mouse/i);
    assert.match(await page.locator('#sound').innerText(), /click.*sound/i);
    assert.equal(await page.locator('#report').isVisible(), false);

    // As on the desktop: the pointer on the right half keeps the left arm
    // at rest and the right one reaching up beside the figure.
    await pointAt(620, 420);
    let matches = [];
    await waitFor(async () => {
      matches = probe('scene', await screenshot(), path.join(assets, 'jungle.png'),
        path.join(assets, 'soda_plimbor.png')).trim().split(' ').map(Number);
      return matches[0] >= 0.95 && matches[1] >= 0.95;
    }, 'the canvas does not show the background and the figure in their places');
  });

  test('the cup of the pointer\'s half follows the pointer', async () => {
    await pointAt(700, 300);
    await waitFor(async () => cupAt(await screenshot(), 700, 300), 'the right cup is not under the pointer at (700, 300)');
    await pointAt(150, 300);
    // An idle hand needs over 130 frames to settle on its rest point.
    await waitFor(async () => {
      const shot = await screenshot();
      return cupAt(shot, 150, 300) && cupAt(shot, 600, 480);
    }, 'the left cup is not under the pointer at (150, 300) with the right one at rest');
  });

  test('balls appear at the top and fall past the figure', async () => {
    await pointAt(790, 5);
    let seenHigh = false;
    let seenLow = false;
    await waitFor(async () => {
      for (const line of probe('red-rows', await screenshot()).trim().split('\n').filter(Boolean)) {
        const [y, count] = line.split(' ').map(Number);
        if (count < 3) continue;
        seenHigh ||= y < 300;
        seenLow ||= y >= 450;
      }
      return seenHigh && seenLow;
    }, `balls seen in the upper half: ${seenHigh}, past the figure: ${seenLow}`);
  });

  test('the sound waits for a click, as the page says, and the click starts it', async () => {
    const audioState = () => game.page.evaluate(() => Module.SDL2.audioContext.state);
    assert.equal(await audioState(), 'suspended');
    await game.page.locator('#canvas').click({ position: { x: 700, y: 300 } });
    await waitFor(async () => (await audioState()) === 'running', 'the sound did not start on a click');
  });

  test('the console shows no errors while the game runs', () => {
    assert.deepEqual(game.errors, []);
  });

  test('without WebGL the page shows the game\'s report line and nothing else', async () => {
    const blind = await openGame(server, ['--disable-webgl', '--disable-3d-apis']);
    try {
      const report = blind.page.locator('#report');
      await report.waitFor({ state: 'visible', timeout: 20000 });
      const line = await report.innerText();
      assert.match(line, /^\[ERROR\] SDL: ./);
      for (const id of ['#canvas', '#how-to-play', '#sound']) {
        assert.equal(await blind.page.locator(id).isVisible(), false, `${id} is still shown`);
      }
      // The line still goes to standard error, the console here.
      assert.ok(blind.errors.includes(line), `the console has not got "${line}": ${blind.errors}`);
    } finally {
      await blind.browser.close();
    }
  });

  test('WebGL draws arms, cups and balls pixel for pixel as the desktop\'s software renderer', async () => {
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

    const probes = await serveFolder(probesDir);
    const browser = await launchChromium(webglOnTheCpu);
    try {
      const page = await browser.newPage();
      const lines = [];
      page.on('console', (message) => lines.push(message.text()));
      await page.goto(probes.url + 'renderer_agreement.html');
      await waitFor(() => lines.some((line) => line.startsWith('exit status')), 'the browser run did not end');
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
      await browser.close();
      await probes.close();
    }
  });
});

after(() => fs.rmSync(work, { recursive: true, force: true }));
