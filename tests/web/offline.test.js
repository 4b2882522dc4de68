// The page's offline copy on hosts as they are: one origin serving many
// games under sub-paths (and maybe this game twice, and 1.0.0's caches of
// some copies), a worker that the browser stops when it likes, an update
// taking over a page, a link that is up but passes nothing, a host that
// rewrites what it serves, a disk too small or too full, and a download
// cut off part way. Each served by the browser tests' web server, which
// can serve one folder at several paths and answer with those faults.
// Run by tools/test-web.sh in Chromium, which builds everything and sets:
//   PLIMBO_WEB_DIR       the built page (build/web)
//   PLIMBO_WEB_CHANGED   the same page rebuilt with a mirrored jungle.png
// and, to run them in another engine of tests/web/browser.js, PLIMBO_ENGINE
// (chromium, firefox or webkit). The tests that need Chromium's DevTools
// protocol say so in their names, and are skipped in the other engines.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { serveFolder, launchEngine, abilities, waitFor, setting, digestsAsServed } = require('./browser.js');

const webDir = setting('PLIMBO_WEB_DIR');
const changedWebDir = setting('PLIMBO_WEB_CHANGED');
const engineName = process.env.PLIMBO_ENGINE || 'chromium';
const can = abilities[engineName];
if (!can) throw new Error(`PLIMBO_ENGINE=${engineName}: not one of ${Object.keys(abilities).join(', ')}`);
const chromiumOnly = engineName === 'chromium' ? {} : { skip: `${engineName}'s driver has no DevTools protocol` };

// A build's name and the files its worker keeps, with their digests.
function builtIn(folder) {
  const worker = fs.readFileSync(path.join(folder, 'service-worker.js'), 'utf8');
  return [worker.match(/'(plimbo-[0-9a-f]+)'/)[1], JSON.parse(worker.match(/const files = (\{[^}]*\})/)[1])];
}
const [build, listed] = builtIn(webDir);
const [changedBuild, changedListed] = builtIn(changedWebDir);

let browser;
before(async () => {
  browser = await launchEngine(engineName);
});
after(() => browser?.close());

// The page's folder served at UNDER, with this engine's driver's way into
// the page.
const serve = (folder, under) => serveFolder(folder, { under, pageScript: browser.pageScript });

// Whether the element SELECTOR takes space on the page and is not hidden.
const isVisible = (page, selector) => page.evaluate((wanted) => {
  const element = document.querySelector(wanted);
  return element !== null && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
}, selector);
const reportLine = (page) => page.evaluate(() => document.querySelector('#report')?.innerText.trim() || '');

// A page in a window, storage and cache of its own, its console's errors
// collected (page.errors).
async function newPage() {
  const page = await browser.newPage();
  page.errors = [];
  page.onConsole((type, text) => { if (type === 'error') page.errors.push(text); });
  return page;
}

// The game at URL, in PAGE, once it shows its first frame.
async function openGame(page, url) {
  await page.goto(url);
  await shown(page);
}
async function shown(page) {
  await waitFor(async () => (await isVisible(page, '#canvas')) || (await reportLine(page)) !== '',
    'the game showed neither its first frame nor a report line');
  assert.equal(await reportLine(page), '', 'the page shows a report line');
}

const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).sort());
const cacheHolds = (page, name) => page.evaluate(async (wanted) => (await (await caches.open(wanted)).keys())
  .map((request) => request.url).sort(), name);
// The offline copy for SCOPE is complete once this build's worker controls
// the page and its cache is there.
const settled = (page, scope) => waitFor(async () => (await page.evaluate(() => navigator.serviceWorker.controller !== null)) &&
  (await cacheNames(page)).includes(`${build} ${scope}`),
async () => `no worker controls ${scope} with the cache "${build} ${scope}": the caches are ${await cacheNames(page)}`);

// The digests of the listed files as the page gets them now.
const filesServed = (page) => digestsAsServed(page, Object.keys(listed));

// The network gone and back, for the page (the browser's emulation, where
// the driver can) and for its worker (the server cuts every connection).
async function goOffline(page, site) {
  if (can.offline) await page.setOffline(true);
  site.offline = true;
}
async function goOnline(page, site) {
  site.offline = false;
  if (can.offline) await page.setOffline(false);
}

// BODY(site, page): the page's folder served at /game/ and a page of its
// own, both closed after, however BODY ends.
async function atGameSite(body) {
  const site = await serve(webDir, ['/game/']);
  const page = await newPage();
  try {
    await body(site, page);
  } finally {
    await page.close();
    await site.close();
  }
}

// The game opened at SITE until its offline copy is complete, then (after
// BEFORE_OFFLINE, if given) reloaded with the network gone: served from
// that copy.
async function openFromCache(page, site, beforeOffline = async () => {}) {
  await openGame(page, site.url);
  await settled(page, site.url);
  await beforeOffline();
  await goOffline(page, site);
  await page.reload();
  await shown(page);
}

// 1.0.0's worker named its cache "plimbo-" and 16 hex digits, and kept the
// page's files there at its scope's addresses.
const filesOf100 = ['index.html', 'page.js', 'plimbo.js', 'plimbo.wasm', 'plimbo.data', 'favicon.png', 'manifest.webmanifest'];

// The copy at /other/ is visited first, then /game/, in one page (one
// storage, the origin's).
describe('one origin for three: this game at /game/, a second copy at /other/, and another game', () => {
  let site;
  let page;
  const anotherGame = 'another-game levels';
  // This copy's earlier builds' caches, each with the note of a page it
  // served or none, and whether activation at /game/ keeps it: none of
  // those pages is open, however recently it was served.
  const earlier = [
    { name: 'plimbo-0123456789abcdef', note: null, stays: false },
    { name: 'plimbo-0123456789abcde0', note: 'served long ago', stays: false },
    { name: 'plimbo-0123456789abcde1', note: 'served just now', stays: false },
  ];
  // 1.0.0's caches, each holding the files of the copies at some of these
  // paths, and what is left of it once both copies here are activated: of
  // this copy, whole or cut short by a full disk, nothing; of the copies
  // at the root and at /game/x/, all. Two copies of one build shared one.
  const at = (site) => ({ game: site.url, other: `${site.origin}/other/`, root: `${site.origin}/`, nested: `${site.url}x/` });
  const from100 = [
    { name: 'plimbo-00000000000000a1', holds: ['game'], leaves: null },
    { name: 'plimbo-00000000000000a2', holds: ['game'], files: ['index.html', 'page.js'], leaves: null },
    { name: 'plimbo-00000000000000b2', holds: ['other'], leaves: null },
    { name: 'plimbo-00000000000000c3', holds: ['root'], leaves: ['root'] },
    { name: 'plimbo-00000000000000d4', holds: ['nested'], leaves: ['nested'] },
    { name: 'plimbo-00000000000000e5', holds: ['game', 'other'], leaves: null },
    { name: 'plimbo-00000000000000f6', holds: ['game', 'root'], leaves: ['root'] },
  ];
  const addresses100 = (copies, files = filesOf100) => copies.flatMap((copy) => files.map((file) => new URL(file, at(site)[copy]).href)).sort();
  before(async () => {
    site = await serve(webDir, ['/game/', '/other/']);
    page = await newPage();
    // Before either copy is visited, the other game stores its cache, and
    // 1.0.0 has left its caches (any document of the origin reaches its
    // caches; no worker is there yet).
    await page.goto(`${site.origin}/other/favicon.png`);
    await page.evaluate(async ([another, caches100]) => {
      await (await caches.open(another)).put('/another-game/level-1.txt', new Response('the first level'));
      for (const [name, urls] of caches100) {
        const cache = await caches.open(name);
        for (const url of urls) await cache.put(url, new Response(`1.0.0's ${url}`));
      }
    }, [anotherGame, from100.map(({ name, holds, files }) => [name, addresses100(holds, files)])]);
    await openGame(page, `${site.origin}/other/`);
    await settled(page, `${site.origin}/other/`);
    // The earlier builds of /game/ have left theirs, their notes written
    // now (or long ago), just before the visit that activates this build.
    await page.evaluate(async ([scope, builds]) => {
      for (const { name, note } of builds) {
        const cache = await caches.open(`${name} ${scope}`);
        await cache.put(`${scope}index.html`, new Response('an earlier build'));
        if (note !== null) {
          const written = note === 'served just now' ? Date.now() : 0;
          await cache.put(`${scope}?plimbo-page=${encodeURIComponent(note)}`, new Response(String(written)));
        }
      }
    }, [site.url, earlier]);
    await openGame(page, site.url);
    await settled(page, site.url);
  });
  after(async () => {
    await page?.close();
    await site?.close();
  });

  test('at /game/ the worker\'s scope is /game/, and its cache, named by the build and that scope, holds the page\'s files', async () => {
    const { scope, script } = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return { scope: registration.scope, script: navigator.serviceWorker.controller.scriptURL };
    });
    assert.deepEqual([scope, script], [site.url, `${site.url}service-worker.js`]);
    assert.deepEqual(await cacheHolds(page, `${build} ${site.url}`), Object.keys(listed).map((name) => site.url + name).sort());
  });

  test('activation at each copy deletes its own earlier caches only, 1.0.0\'s too: the other game\'s cache and other copies\' files stay', async () => {
    assert.deepEqual(await cacheNames(page), [
      anotherGame, `${build} ${site.url}`, `${build} ${site.origin}/other/`,
      ...earlier.filter(({ stays }) => stays).map(({ name }) => `${name} ${site.url}`),
      ...from100.filter(({ leaves }) => leaves !== null).map(({ name }) => name),
    ].sort());
    for (const { name, leaves } of from100.filter(({ leaves: left }) => left !== null)) {
      assert.deepEqual(await cacheHolds(page, name), addresses100(leaves), `1.0.0's ${name} lost another copy's files`);
    }
    const level = await page.evaluate(async (name) => {
      const response = await (await caches.open(name)).match('/another-game/level-1.txt');
      return response && response.text();
    }, anotherGame);
    assert.equal(level, 'the first level', 'the other game\'s cache lost its entry');
  });

  test('offline, the game starts again at /game/ and at /other/, each page wholly this build', async () => {
    await goOffline(page, site);
    for (const url of [site.url, `${site.origin}/other/`]) {
      page.errors.length = 0;
      await openGame(page, url);
      assert.deepEqual(await filesServed(page), listed, `offline at ${url}, the files are not this build's`);
      assert.deepEqual(page.errors, [], `offline at ${url}, the console has errors`);
    }
  });
});

test('offline on a disk too full for the page\'s note, the game starts from the cache all the same (Chromium: quota set through CDP\'s Storage domain)', chromiumOnly, () => atGameSite(async (site, page) => {
  // The origin's quota falls below what it stores already: every later
  // write fails, as on a full disk.
  await openFromCache(page, site, async () => {
    await (await page.cdp()).send('Storage.overrideQuotaForOrigin', { origin: site.origin, quotaSize: 1 });
  });
  assert.deepEqual(await filesServed(page), listed);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(await cacheHolds(page, `${build} ${site.url}`), Object.keys(listed).map((name) => site.url + name).sort(),
    'the note was stored: the disk was not full');
}));

// The worker's version as Chromium's ServiceWorker domain tells it, by id.
function workerStates(cdp) {
  const versions = new Map();
  cdp.on('ServiceWorker.workerVersionUpdated', ({ versions: updated }) => {
    for (const version of updated) versions.set(version.versionId, version.runningStatus);
  });
  return versions;
}

test('offline, a worker that the browser stops mid-session starts again and serves the page from its cache (Chromium: CDP\'s ServiceWorker domain)', chromiumOnly, () => atGameSite(async (site, page) => {
  await openFromCache(page, site);

  const cdp = await page.cdp();
  const versions = workerStates(cdp);
  await cdp.send('ServiceWorker.enable');
  // The stop is asked for, and again until it is seen: on a loaded machine
  // one request has come to nothing, the worker running two minutes later.
  const stopped = async () => {
    await cdp.send('ServiceWorker.stopAllWorkers');
    await waitFor(async () => {
      if (versions.size > 0 && [...versions.values()].every((status) => status === 'stopped')) return true;
      await cdp.send('ServiceWorker.stopAllWorkers');
      return false;
    }, () => `the worker did not stop: ${JSON.stringify([...versions])}`);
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

test('an update that takes over a page served from the cache leaves it wholly the older build', () => atGameSite(async (site, page) => {
  await openFromCache(page, site);

  // The rebuild is served, and its worker installs and claims the open page.
  site.folder = changedWebDir;
  await goOnline(page, site);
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
    test(name, () => atGameSite(async (site, page) => {
      await openGame(page, site.url);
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
    arrange: async (site, page) => {
      await (await page.cdp()).send('Storage.overrideQuotaForOrigin', { origin: site.origin, quotaSize: 64 * 1024 });
    },
    options: chromiumOnly,
  },
];
describe('a failed install is told on the page\'s console and leaves no cache', () => {
  for (const { name, reason, arrange, options = {} } of failedInstalls) {
    test(name, options, () => atGameSite(async (site, page) => {
      await arrange(site, page);
      await openGame(page, site.url);
      await waitFor(() => page.errors.length > 0, 'the console says nothing of the failed install');
      assert.match(page.errors.join('\n'), reason);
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
    test(name, () => atGameSite(async (site, page) => {
      site.faults.set(name, 'cut off');
      await page.goto(site.url);
      await waitFor(async () => (await reportLine(page)) !== '', 'the page shows no report line');
      assert.match(await reportLine(page), new RegExp(`^PLIMBO could not load ${name.replace('.', '\\.')}\\b`));
      assert.equal(await isVisible(page, '#canvas'), false);
    }));
  }
});
