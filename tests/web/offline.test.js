// The page's offline copy on hosts as they are: one origin serving many
// games under sub-paths (and maybe this game twice), a worker that the
// browser stops when it likes, an update taking over a page, a link that is up but passes nothing, a
// host that rewrites what it serves, a disk too small, and a download
// cut off part way. Each served by the browser tests' web server, which
// can serve one folder at several paths and answer with those faults.
// Run by tools/test-web.sh, which builds everything and sets:
//   PLIMBO_WEB_DIR       the built page (build/web)
//   PLIMBO_WEB_CHANGED   the same page rebuilt with a mirrored jungle.png
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { serveFolder, launchChromium, webglOnTheCpu, waitFor, sleep, setting, digestsAsServed } = require('./browser.js');

const webDir = setting('PLIMBO_WEB_DIR');
const changedWebDir = setting('PLIMBO_WEB_CHANGED');

// A build's name and the files its worker keeps, with their digests.
function builtIn(folder) {
  const worker = fs.readFileSync(path.join(folder, 'service-worker.js'), 'utf8');
  return [worker.match(/'(plimbo-[0-9a-f]+)'/)[1], JSON.parse(worker.match(/const files = (\{[^}]*\})/)[1])];
}
const [build, listed] = builtIn(webDir);
const [changedBuild, changedListed] = builtIn(changedWebDir);


let browser;
before(async () => {
  browser = await launchChromium(webglOnTheCpu);
});
after(() => browser?.close());

// A page of CONTEXT at URL, its console's errors collected, once the game
// shows its first frame.
async function openGame(context, url) {
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (message) => { if (message.type() === 'error') page.errors.push(message.text()); });
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.goto(url);
  await shown(page);
  return page;
}
async function shown(page) {
  await page.locator('#canvas').waitFor({ state: 'visible', timeout: 30000 });
  assert.equal(await page.locator('#report').isVisible(), false, 'the page shows a report line');
}

const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).sort());
// The offline copy for SCOPE is complete once this build's worker controls
// the page and its cache is there.
const settled = (page, scope) => waitFor(async () => (await page.evaluate(() => navigator.serviceWorker.controller !== null)) &&
  (await cacheNames(page)).includes(`${build} ${scope}`),
async () => `no worker controls ${scope} with the cache "${build} ${scope}": the caches are ${await cacheNames(page)}`);

// The digests of the listed files as the page gets them now.
const filesServed = (page) => digestsAsServed(page, Object.keys(listed));

// The network gone, for the page (the browser's emulation) and for its
// worker (the server cuts every connection).
async function goOffline(context, site) {
  await context.setOffline(true);
  site.offline = true;
}

// BODY(site, context): the page's folder served at /game/ and a browser
// context of its own, both closed after, however BODY ends.
async function atGameSite(body) {
  const site = await serveFolder(webDir, { under: ['/game/'] });
  const context = await browser.newContext();
  try {
    await body(site, context);
  } finally {
    await context.close();
    await site.close();
  }
}

// The game opened at SITE until its offline copy is complete, then
// reloaded with the network gone: served from that copy.
async function openedFromCache(context, site) {
  const page = await openGame(context, site.url);
  await settled(page, site.url);
  await goOffline(context, site);
  await page.reload();
  await shown(page);
  return page;
}

// 1.0.0's worker named its cache "plimbo-" and 16 hex digits, and kept the
// page's files there at its scope's addresses.
const filesOf100 = ['index.html', 'page.js', 'plimbo.js', 'plimbo.wasm', 'plimbo.data', 'favicon.png', 'manifest.webmanifest'];

describe('one origin for three: this game at /game/, a second copy at /other/, and another game', () => {
  let site;
  let context;
  let game;
  let copy;
  const anotherGame = 'another-game levels';
  let earlierBuild;
  // 1.0.0's caches of both copies, and of two copies 1.0.0 left at paths
  // that hold /game/ or lie inside it: the root and /game/x/.
  const from100 = {
    game: 'plimbo-00000000000000a1',
    other: 'plimbo-00000000000000b2',
    root: 'plimbo-00000000000000c3',
    nested: 'plimbo-00000000000000d4',
  };
  before(async () => {
    site = await serveFolder(webDir, { under: ['/game/', '/other/'] });
    earlierBuild = `plimbo-0123456789abcdef ${site.url}`;
    context = await browser.newContext();
    // Before either copy is visited, the other game stores its cache, and
    // earlier builds have left theirs (any document of the origin reaches
    // its caches; no worker is there yet).
    const elsewhere = await context.newPage();
    await elsewhere.goto(`${site.origin}/other/favicon.png`);
    const scopes100 = { game: site.url, other: `${site.origin}/other/`, root: `${site.origin}/`, nested: `${site.url}x/` };
    await elsewhere.evaluate(async ([another, earlier, gameUrl, caches100, files]) => {
      await (await caches.open(another)).put('/another-game/level-1.txt', new Response('the first level'));
      await (await caches.open(earlier)).put(`${gameUrl}index.html`, new Response('an earlier build'));
      for (const [name, scope] of caches100) {
        const cache = await caches.open(name);
        for (const file of files) await cache.put(new URL(file, scope).href, new Response(`1.0.0's ${file}`));
      }
    }, [anotherGame, earlierBuild, site.url, Object.keys(from100).map((copyAt) => [from100[copyAt], scopes100[copyAt]]), filesOf100]);
    await elsewhere.close();
    copy = await openGame(context, `${site.origin}/other/`);
    await settled(copy, `${site.origin}/other/`);
    game = await openGame(context, site.url);
    await settled(game, site.url);
  });
  after(async () => {
    await context?.close();
    await site?.close();
  });

  test('at /game/ the worker\'s scope is /game/, and its cache, named by the build and that scope, holds the page\'s files', async () => {
    const { scope, script } = await game.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return { scope: registration.scope, script: navigator.serviceWorker.controller.scriptURL };
    });
    assert.deepEqual([scope, script], [site.url, `${site.url}service-worker.js`]);
    const held = await game.evaluate(async (name) => (await (await caches.open(name)).keys()).map((request) => request.url).sort(),
      `${build} ${site.url}`);
    assert.deepEqual(held, Object.keys(listed).map((name) => site.url + name).sort());
  });

  test('activation at each copy deletes its own earlier caches only, 1.0.0\'s too: the other game\'s cache and other copies\' stay', async () => {
    assert.deepEqual(await cacheNames(game),
      [anotherGame, `${build} ${site.url}`, `${build} ${site.origin}/other/`, from100.root, from100.nested].sort());
    const level = await game.evaluate(async (name) => {
      const response = await (await caches.open(name)).match('/another-game/level-1.txt');
      return response && response.text();
    }, anotherGame);
    assert.equal(level, 'the first level', 'the other game\'s cache lost its entry');
  });

  test('offline, the game starts again at /game/ and at /other/, each page wholly this build', async () => {
    await goOffline(context, site);
    for (const page of [game, copy]) {
      await page.reload();
      await shown(page);
      assert.deepEqual(await filesServed(page), listed, `offline at ${page.url()}, the files are not this build's`);
      assert.deepEqual(page.errors, [], `offline at ${page.url()}, the console has errors`);
    }
  });
});

test('offline on a disk too full for the page\'s note, the game starts from the cache all the same (Chromium: quota set through CDP\'s Storage domain)', () => atGameSite(async (site, context) => {
  const page = await openGame(context, site.url);
  await settled(page, site.url);
  // The origin's quota falls below what it stores already: every later
  // write fails, as on a full disk.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Storage.overrideQuotaForOrigin', { origin: site.origin, quotaSize: 1 });
  await goOffline(context, site);
  await page.reload();
  await shown(page);
  assert.deepEqual(await filesServed(page), listed);
  assert.deepEqual(page.errors, []);
  const held = await page.evaluate(async (name) => (await (await caches.open(name)).keys()).map((request) => request.url).sort(),
    `${build} ${site.url}`);
  assert.deepEqual(held, Object.keys(listed).map((name) => site.url + name).sort(), 'the note was stored: the disk was not full');
}));

// The worker's version as Chromium's ServiceWorker domain tells it, by id.
function workerStates(cdp) {
  const versions = new Map();
  cdp.on('ServiceWorker.workerVersionUpdated', ({ versions: updated }) => {
    for (const version of updated) versions.set(version.versionId, version.runningStatus);
  });
  return versions;
}

test('offline, a worker that the browser stops mid-session starts again and serves the page from its cache (Chromium: CDP\'s ServiceWorker domain)', () => atGameSite(async (site, context) => {
  const page = await openedFromCache(context, site);

  const cdp = await context.newCDPSession(page);
  const versions = workerStates(cdp);
  await cdp.send('ServiceWorker.enable');
  const stopped = async () => {
    await cdp.send('ServiceWorker.stopAllWorkers');
    await waitFor(() => versions.size > 0 && [...versions.values()].every((status) => status === 'stopped'),
      () => `the worker did not stop: ${JSON.stringify([...versions])}`);
  };
  // The same page goes on asking for its files, as a game that loads
  // more would; then a reload, with the worker stopped again.
  await stopped();
  assert.deepEqual(await filesServed(page), listed, 'after the restart, the page does not get its files from the cache');
  await stopped();
  await page.reload();
  await shown(page);
  assert.deepEqual(await filesServed(page), listed);
  assert.deepEqual(page.errors, []);
}));

test('an update that takes over a page served from the cache leaves it wholly the older build', () => atGameSite(async (site, context) => {
  const page = await openedFromCache(context, site);

  // The rebuild is served, and its worker installs and claims the open page.
  site.folder = changedWebDir;
  site.offline = false;
  await context.setOffline(false);
  await page.evaluate(async () => {
    window.controllerChanges = 0;
    navigator.serviceWorker.addEventListener('controllerchange', () => { window.controllerChanges += 1; });
    await (await navigator.serviceWorker.getRegistration()).update();
  });
  // The page changes hands as the activation starts; its tidying is done
  // once the new worker's state is "activated".
  await waitFor(() => page.evaluate(() => window.controllerChanges > 0 && navigator.serviceWorker.controller.state === 'activated'),
    'the rebuild\'s worker did not take over the page and finish its activation');
  assert.ok((await cacheNames(page)).includes(`${changedBuild} ${site.url}`), 'the rebuild\'s cache is not there');
  assert.deepEqual(await filesServed(page), listed, 'the page got files of the rebuild');
  assert.ok((await cacheNames(page)).includes(`${build} ${site.url}`), 'the cache that serves the open page is gone');

  // A new page is the rebuild's, whole.
  await page.reload();
  await shown(page);
  assert.deepEqual(await filesServed(page), changedListed);
}));

// A link that is up but passes nothing of index.html, or half of it.
const stalls = [
  { name: 'no answer at all', fault: 'stall' },
  { name: 'half of index.html, then nothing', fault: 'stall part way' },
];
describe('a navigation on a link that is up but passes nothing falls back to the cache, and the page is wholly this build', () => {
  for (const { name, fault } of stalls) {
    test(name, () => atGameSite(async (site, context) => {
      const page = await openGame(context, site.url);
      await settled(page, site.url);
      site.faults.set('index.html', fault);
      await page.reload();
      await shown(page);
      assert.deepEqual(await filesServed(page), listed);
      assert.deepEqual(page.errors, []);
    }));
  }
});

// Each install that cannot keep every file: the page plays on, online,
// its console says why, and no cache and no worker are left.
const failedInstalls = [
  {
    name: 'a host that rewrites index.html',
    reason: /^PLIMBO keeps no offline copy: index\.html is not the file of this build$/,
    arrange: (site) => site.faults.set('index.html', 'rewrite'),
  },
  {
    // Room for the small files and not for the module: a cache that keeps
    // each file it could store would be left part full.
    name: 'a disk with room for the small files only (Chromium: quota set through CDP\'s Storage domain)',
    reason: /^PLIMBO keeps no offline copy: plimbo\.(js|wasm|data) could not be stored \(QuotaExceededError: /,
    arrange: async (site, context, page) => {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Storage.overrideQuotaForOrigin', { origin: site.origin, quotaSize: 64 * 1024 });
    },
  },
];
describe('a failed install is told on the page\'s console and leaves no cache', () => {
  for (const { name, reason, arrange } of failedInstalls) {
    test(name, () => atGameSite(async (site, context) => {
      const page = await context.newPage();
      const errors = [];
      page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
      await arrange(site, context, page);
      await page.goto(site.url);
      await shown(page);
      await waitFor(() => errors.length > 0, 'the console says nothing of the failed install');
      assert.match(errors.join('\n'), reason);
      await waitFor(() => page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return !registration || (registration.installing === null && registration.waiting === null);
      }), 'the worker is still installing');
      assert.deepEqual(await page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return [registration?.active ?? null, navigator.serviceWorker.controller];
      }), [null, null], 'a worker took over after all');
      assert.deepEqual(await cacheNames(page), []);
    }));
  }
});

describe('a download cut off part way names its file in the page\'s line', () => {
  for (const name of ['plimbo.wasm', 'plimbo.data', 'plimbo.js']) {
    test(name, () => atGameSite(async (site, context) => {
      site.faults.set(name, 'cut off');
      const page = await context.newPage();
      await page.goto(site.url);
      const report = page.locator('#report');
      await report.waitFor({ state: 'visible', timeout: 30000 });
      assert.match(await report.innerText(), new RegExp(`^PLIMBO could not load ${name.replace('.', '\\.')}\\b`));
      assert.equal(await page.locator('#canvas').isVisible(), false);
    }));
  }
});
