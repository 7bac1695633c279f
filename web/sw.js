// The site's service worker: keeps one whole build of the game, so that after one visit
// the game starts and plays without a network.
//
// One cache per build ("quarvo-" and the build's id). A new build on the server comes
// with a new sw.js (its id is written in below): the browser installs it beside the old
// one, it fetches every file of the new build, takes over and drops the old cache. The
// page already running keeps what it loaded, so the new build is used from the next
// start and a page never mixes files of two builds (every file but the page itself has
// its content's hash in its name, and the page kept here must carry this build's id).
// Only the build's own files are answered from the cache: the ranking scripts, and
// anything else, always go to the network.
"use strict";

const build = "@QUARVO_BUILD@";
const cacheName = "quarvo-" + build;
const files = [@QUARVO_CACHED_FILES@];
const pageKey = "./";

function siteUrl(name) {
  return new URL(name, self.registration.scope).href;
}

async function keepBuild() {
  const cache = await caches.open(cacheName);
  for (const name of files) {
    // Past the browser's own cache: the page and the manifest are asked for anew.
    const response = await fetch(new Request(siteUrl(name), { cache: "no-cache", credentials: "same-origin" }));
    if (!response.ok) throw new Error(`${name}: status ${response.status}`);
    if (name === pageKey) {
      const page = await response.clone().text();
      // A page of another build (the server was updated in the meantime) is not kept.
      if (!page.includes(build)) throw new Error("the page on the server is of another build");
    }
    await cache.put(siteUrl(name), response);
  }
}

self.addEventListener("install", (event) => {
  event.waitUntil(keepBuild().then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith("quarvo-") && name !== cacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

function isPage(url) {
  const scope = new URL(self.registration.scope);
  return url.origin === scope.origin && (url.pathname === scope.pathname || url.pathname === scope.pathname + "index.html");
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  let key = null;
  if (isPage(url)) {
    key = siteUrl(pageKey);
  } else if (url.origin === self.location.origin && !url.search) {
    const known = files.map(siteUrl);
    if (known.includes(url.href)) key = url.href;
  }
  if (!key) return;  // not a file of this build: the network, as without a worker
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    const kept = await cache.match(key);
    return kept || fetch(request);
  })());
});
