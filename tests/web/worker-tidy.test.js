// The offline worker's tidying when two pages of its scope load at once:
// each navigation starts one, and two at once must neither fail on a note
// the other has deleted nor make again, empty, a cache the other has just
// deleted. No browser lets a test choose how two tidyings interleave, so
// the worker runs here under Node, its Cache Storage one in memory whose
// every call yields a few times, as a browser's answers come later; the
// second navigation comes each number of turns after the first, up to
// well past the time one tidying takes.
// Run by tools/test-web.sh beside offline.test.js.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { test } = require('node:test');

const later = async () => { for (let turn = 0; turn < 3; turn++) await null; };
const urlOf = (request) => (typeof request === 'string' ? request : request.url);

class MemoryCache {
  entries = new Map();
  async keys() { await later(); return [...this.entries.keys()].map((url) => ({ url })); }
  async match(request) {
    await later();
    const body = this.entries.get(urlOf(request));
    return body === undefined ? undefined : new Response(body);
  }
  async put(request, response) { await later(); this.entries.set(urlOf(request), await response.text()); }
  async delete(request) { await later(); return this.entries.delete(urlOf(request)); }
}

class MemoryCacheStorage {
  named = new Map();
  async keys() { await later(); return [...this.named.keys()]; }
  async has(name) { await later(); return this.named.has(name); }
  async open(name) {
    await later();
    if (!this.named.has(name)) this.named.set(name, new MemoryCache());
    return this.named.get(name);
  }
  async delete(name) { await later(); return this.named.delete(name); }
}

const scope = 'https://example.org/game/';
const build = 'plimbo-1111111111111111';
const earlierBuild = 'plimbo-2222222222222222';

// The worker at SCOPE with CACHES, no page open and no network; its fetch
// handler.
function startWorker(caches) {
  const handlers = {};
  const self = {
    registration: { scope },
    clients: { matchAll: async () => [], claim: async () => {} },
    addEventListener: (type, handler) => { handlers[type] = handler; },
  };
  const source = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'service-worker.js'), 'utf8')
    .replace('@PLIMBO_FILES@', '{ "index.html": "" }').replace('@PLIMBO_BUILD@', build);
  const fetch = async () => { throw new TypeError('no network'); };
  vm.runInNewContext(source, { self, caches, fetch, Response, URL, AbortController, setTimeout, clearTimeout });
  return handlers.fetch;
}

// A navigation to index.html of PAGE; the tidying it started.
function navigate(onFetch, page) {
  let tidying;
  onFetch({
    request: { method: 'GET', url: `${scope}index.html`, mode: 'navigate' },
    resultingClientId: page,
    respondWith: (answer) => Promise.resolve(answer).catch(() => {}),
    waitUntil: (promise) => { tidying = promise; },
  });
  return tidying;
}

test('two navigations\' tidyings at once delete the earlier build\'s cache and a closed page\'s note, whatever their order', async () => {
  for (let lag = 0; lag <= 200; lag++) {
    const caches = new MemoryCacheStorage();
    // A page the earlier build served and one this build served, both
    // closed long ago.
    await (await caches.open(`${earlierBuild} ${scope}`)).put(`${scope}?plimbo-page=closed`, new Response('0'));
    await (await caches.open(`${build} ${scope}`)).put(`${scope}?plimbo-page=closed`, new Response('0'));
    const onFetch = startWorker(caches);
    const first = navigate(onFetch, 'first');
    for (let turn = 0; turn < lag; turn++) await null;
    const second = navigate(onFetch, 'second');
    await assert.doesNotReject(Promise.all([first, second]), `a tidying failed, the second navigation ${lag} turns after the first`);
    assert.deepEqual([...caches.named.keys()], [`${build} ${scope}`],
      `the second navigation ${lag} turns after the first: the caches left are not this build's alone`);
    assert.deepEqual([...caches.named.get(`${build} ${scope}`).entries.keys()], [],
      `the second navigation ${lag} turns after the first: the closed page's note is left`);
  }
});
