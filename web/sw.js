// The fill page's service worker.  Served from a shop's web server, the
// page must work at the panel with no network: the first visit keeps its
// files here, and each later one asks the server first, so that a new
// version served replaces what is kept, and falls back to what is kept when
// the server cannot be reached.  Opened as a file, the page registers none.
'use strict';

const CACHE = 'vorn-page';
const FILES = ['./', 'index.html', 'vorn.js', 'manifest.webmanifest', 'icon.svg',
  'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  // Each file on its own: a server that does not serve './' as index.html
  // still leaves the page's own files kept.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(FILES.map((f) => cache.add(f).catch(() => null))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The server is asked every time ('no-cache': the browser's own copy only
  // with the server's word that it is current).  A static server sends no
  // Cache-Control, and the browser would otherwise keep a week-old vorn.js
  // for hours after a new one is served, under the new index.html.
  event.respondWith(fetch(request, { cache: 'no-cache' }).then((response) => {
    if (response.ok) {
      // Kept within the event's life, so that the worker is not stopped
      // with the copy half written.
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
    }
    return response;
  }, () => caches.match(request, { ignoreSearch: true }).then((kept) =>
    kept || (request.mode === 'navigate' ? caches.match('index.html') : Response.error()))));
});
