// Keeps the game playable offline after one visit. tools/build-web.sh
// writes in the page's files with their SHA-256 digests, and a cache name
// made from those digests: a new build is a new worker with a new cache.
//
// The network comes first, so that a web server on this machine (a test's,
// or python3 -m http.server after a rebuild) always serves what it has;
// the cache answers only a page that could not reach the network. Such a
// page gets every file from the cache, and a page that came from the
// network gets none: a page is never made of two builds.
'use strict';

const files = @PLIMBO_FILES@;
const cacheName = '@PLIMBO_CACHE_NAME@';

const scope = self.registration.scope;
const urlOf = (name) => new URL(name, scope).href;
function nameOf(url) {
  if (!url.startsWith(scope)) return null;
  const name = new URL(url).pathname.slice(new URL(scope).pathname.length) || 'index.html';
  return Object.hasOwn(files, name) ? name : null;
}

const hex = (buffer) => [...new Uint8Array(buffer)].map((byte) => byte.toString(16).padStart(2, '0')).join('');

// All files, each checked against its digest, or none: a server caught
// between two builds fails the install, and the worker before keeps on.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const fetched = await Promise.all(Object.entries(files).map(async ([name, digest]) => {
      const response = await fetch(urlOf(name), { cache: 'no-cache' });
      if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
      const bytes = await response.arrayBuffer();
      if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== digest) {
        throw new Error(`${name} is not the file of this build`);
      }
      return [name, new Response(bytes, { headers: { 'Content-Type': response.headers.get('Content-Type') || '' } })];
    }));
    const cache = await caches.open(cacheName);
    await Promise.all(fetched.map(([name, response]) => cache.put(urlOf(name), response)));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name !== cacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The pages, by client id, whose index.html came from the cache.
const offlinePages = new Set();

async function fromCache(name) {
  const cache = await caches.open(cacheName);
  return (await cache.match(urlOf(name))) || Response.error();
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  const name = request.method === 'GET' ? nameOf(request.url) : null;
  if (name === null) return;
  if (request.mode === 'navigate') {
    event.respondWith(fetch(request, { cache: 'no-cache' }).catch(() => {
      offlinePages.add(event.resultingClientId);
      return fromCache(name);
    }));
  } else if (offlinePages.has(event.clientId)) {
    event.respondWith(fromCache(name));
  } else {
    event.respondWith(fetch(request, { cache: 'no-cache' }));
  }
});
