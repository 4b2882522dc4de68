// Keeps the game playable offline after one visit. tools/build-web.sh
// writes in the page's files with their SHA-256 digests, and a build name
// made from those digests: a new build is a new worker with a new cache.
//
// Many games may share an origin (a site's /<repo>/ pages, a game host's
// /html/<id>/), and so may two copies of this game at sibling paths. Each
// cache's name therefore carries the worker's scope, "<build> <scope>"
// (a URL holds no bare space), and a worker only ever deletes caches of
// its own scope: those named so, and 1.0.0's (whose files of this scope
// it takes out of them; see below).
//
// The network comes first, so that a web server on this machine (a test's,
// or python3 -m http.server after a rebuild) always serves what it has;
// the cache answers only a page whose navigation could not reach the
// network, or got no answer in time. Such a page gets every file from that
// cache, and a page that came from the network gets none: a page is never
// made of two builds. Which of the two a page is rests in the Cache API,
// not in this worker's memory: the browser may stop and restart a worker
// at any time, and an update may take over a page while it loads.
'use strict';

const files = @PLIMBO_FILES@;
const build = '@PLIMBO_BUILD@';

const scope = self.registration.scope;
const cacheName = `${build} ${scope}`;
const isOwn = (name) => {
  const [ofBuild, ofScope, ...more] = name.split(' ');
  return /^plimbo-[0-9a-f]+$/.test(ofBuild) && ofScope === scope && more.length === 0;
};
const ownCaches = async () => (await caches.keys()).filter(isOwn);

// 1.0.0's worker named its cache by its build alone, "plimbo-" and 16 hex
// digits, and kept there the page's files at its scope's addresses; two
// copies of one build on an origin (here and at /other/, or at /) shared
// that cache. This copy's files go from such a cache, and the cache goes
// once nothing else is left in it: the other copy's files stay for it.
const filesOf100 = ['index.html', 'page.js', 'plimbo.js', 'plimbo.wasm', 'plimbo.data', 'favicon.png', 'manifest.webmanifest'];
async function deleteOwnFrom100() {
  const addresses = new Set(filesOf100.map((file) => new URL(file, scope).href));
  for (const name of (await caches.keys()).filter((key) => /^plimbo-[0-9a-f]{16}$/.test(key))) {
    const cache = await caches.open(name);
    const held = (await cache.keys()).map((request) => request.url);
    const own = held.filter((url) => addresses.has(url));
    if (own.length === 0) continue;
    if (own.length === held.length) {
      await caches.delete(name);
    } else {
      for (const url of own) await cache.delete(url);
    }
  }
}

const urlOf = (name) => new URL(name, scope).href;
function nameOf(url) {
  if (!url.startsWith(scope)) return null;
  const name = new URL(url).pathname.slice(new URL(scope).pathname.length) || 'index.html';
  return Object.hasOwn(files, name) ? name : null;
}

// A page served from a cache leaves a note in that cache, under an
// address no file of the page has; the page's own requests look for it.
const noteOf = (clientId) => urlOf(`?plimbo-page=${encodeURIComponent(clientId)}`);
const noteClient = (url) => new URL(url).searchParams.get('plimbo-page');

const openIfThere = async (name) => ((await caches.has(name)) ? caches.open(name) : null);

const hex = (buffer) => [...new Uint8Array(buffer)].map((byte) => byte.toString(16).padStart(2, '0')).join('');

// What went wrong goes to the consoles of this scope's pages (page.js
// writes it there): a worker's own console is not the page's. Other pages
// of the origin are none of its business.
async function tellPages(text) {
  for (const client of await self.clients.matchAll({ type: 'window', includeUncontrolled: true })) {
    if (client.url.startsWith(scope)) client.postMessage({ plimbo: 'no offline copy', text });
  }
}

// All files, each checked against its digest, or none: a server caught
// between two builds, or a host that rewrites what it serves, fails the
// install, and the worker before keeps on. The cache is made afresh and
// holds every file before this worker can use it; a failure deletes it.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // The same build kept before (at this scope, with every file checked)
    // is kept as it is: another worker may be serving from it.
    if (await isComplete(await openIfThere(cacheName))) {
      await self.skipWaiting();
      return;
    }
    await caches.delete(cacheName);
    try {
      const fetched = await Promise.all(Object.entries(files).map(async ([name, digest]) => {
        const response = await fetch(urlOf(name), { cache: 'no-cache' });
        if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
        const bytes = await response.arrayBuffer().catch((error) => {
          throw new Error(`${name} broke off (${error.message})`);
        });
        if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== digest) {
          throw new Error(`${name} is not the file of this build`);
        }
        return [name, new Response(bytes, { headers: { 'Content-Type': response.headers.get('Content-Type') || '' } })];
      }));
      const cache = await caches.open(cacheName);
      for (const [name, response] of fetched) {
        await cache.put(urlOf(name), response).catch((error) => {
          throw new Error(`${name} could not be stored (${error.name}: ${error.message})`);
        });
      }
    } catch (error) {
      await caches.delete(cacheName);
      await tellPages(error.message);
      throw error;
    }
    await self.skipWaiting();
  })());
});

// The cache is there and holds every file of the page. (Opening a cache
// that is not there would make an empty one.)
async function isComplete(cache) {
  if (cache === null) return false;
  const held = new Set((await cache.keys()).map((request) => request.url));
  return Object.keys(files).every((name) => held.has(urlOf(name)));
}

// A page's note outlives it by this much at least: a page just served is
// not yet among the open pages that the Clients API lists.
const noteLifetime = 60000;

// The pages this build's cache served whose note could not be stored,
// each with the time it was served (see navigate).
const unnoted = new Map();

// A note of this build's counts while its page is open, and for
// noteLifetime after it was written (see there).
async function isLive(cache, note, open) {
  if (open.has(noteClient(note.url))) return true;
  const written = await cache.match(note);
  return written !== undefined && Date.now() - Number(await written.text()) <= noteLifetime;
}

// At activation, each of this scope's caches but this build's goes, unless
// a page that is still open was served from it. Such a cache goes at a
// later navigation, once none of the pages noted in it is open; a cache
// without notes is left then, for it may be a newer build's, installing.
// The notes that no longer count go from this build's cache. 1.0.0's
// caches of this copy go at activation too: no worker reads them any more
// (1.0.0's worker kept in its memory which pages it served from its cache,
// and that memory went with it).
async function tidy({ activating }) {
  const open = new Set((await self.clients.matchAll({ type: 'window', includeUncontrolled: true })).map((client) => client.id));
  for (const name of await ownCaches()) {
    const cache = await openIfThere(name);
    if (cache === null) continue;
    const notes = (await cache.keys()).filter((request) => noteClient(request.url) !== null);
    const inUse = notes.some((note) => open.has(noteClient(note.url)));
    if (name === cacheName) {
      for (const note of notes) if (!(await isLive(cache, note, open))) await cache.delete(note);
    } else if (!inUse && (activating || notes.length > 0)) {
      await caches.delete(name);
    }
  }
  for (const [clientId, since] of unnoted) {
    if (!open.has(clientId) && Date.now() - since > noteLifetime) unnoted.delete(clientId);
  }
  if (activating) await deleteOwnFrom100();
}

// One tidying at a time: two at once (two pages loading) would each read
// what the other is deleting, and opening a cache just deleted makes it
// again, empty.
let tidying = Promise.resolve();
function tidyInTurn(how) {
  tidying = tidying.catch(() => {}).then(() => tidy(how));
  return tidying;
}

self.addEventListener('activate', (event) => {
  event.waitUntil(tidyInTurn({ activating: true }).then(() => self.clients.claim()));
});

// A link that is up but passes nothing would leave the page blank; after
// this long a navigation takes the cache instead.
const navigationTimeout = 4000;

// The navigation over the network, once its body is all here (index.html
// is small), so that a body that stalls counts as no answer too.
async function fromNetwork(request, signal) {
  const response = await fetch(request, { cache: 'no-cache', signal });
  await response.clone().arrayBuffer();
  return response;
}

async function navigate(event, name) {
  const cache = await openIfThere(cacheName);
  const complete = await isComplete(cache);
  const abort = new AbortController();
  const network = fromNetwork(event.request, abort.signal);
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(resolve, navigationTimeout); });
  // Without a whole cache, the network is all there is, however slow.
  const outcome = complete
    ? await Promise.race([network, late.then(() => null)]).catch(() => null)
    : await network;
  clearTimeout(timer);
  if (outcome !== null) return outcome;
  abort.abort();
  network.catch(() => {});
  // A disk too full for the note does not stop the page: this worker keeps
  // it in memory instead. (An update, which stores a whole build, cannot
  // come on such a disk to take over the page.)
  await cache.put(noteOf(event.resultingClientId), new Response(String(Date.now())))
    .catch(() => unnoted.set(event.resultingClientId, Date.now()));
  return (await cache.match(urlOf(name))) || Response.error();
}

// The cache of this scope that served the page CLIENT_ID, if one did.
async function cacheOfPage(clientId) {
  if (!clientId) return null;
  if (unnoted.has(clientId)) return caches.open(cacheName);
  for (const name of await ownCaches()) {
    const cache = await caches.open(name);
    if (await cache.match(noteOf(clientId))) return cache;
  }
  return null;
}

async function pageFile(request, clientId, name) {
  const cache = await cacheOfPage(clientId);
  if (cache === null) return fetch(request, { cache: 'no-cache' });
  return (await cache.match(urlOf(name))) || Response.error();
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  const name = request.method === 'GET' ? nameOf(request.url) : null;
  if (name === null) return;
  if (request.mode === 'navigate') {
    event.respondWith(navigate(event, name));
    event.waitUntil(tidyInTurn({ activating: false }));
  } else {
    event.respondWith(pageFile(request, event.clientId, name));
  }
});
