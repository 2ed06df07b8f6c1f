// Offline once loaded: served over HTTP or HTTPS, the page keeps itself in the browser's cache
// and has the worker beside it (quimble-offline.js) answer from there when the network does
// not, so a page added to the home screen opens with no network. Opened as a file, it needs
// neither, and a host that serves no worker beside it leaves the page as it is.
'use strict';

const QuimbleOffline = (() => {
  const kCache = 'quimble';
  const kWorker = 'quimble-offline.js';

  async function Keep() {
    if (!('serviceWorker' in navigator) || !window.caches) return;
    if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
    try {
      await navigator.serviceWorker.register(new URL(kWorker, location.href).href);
      const page = location.href.split('#')[0];
      const cache = await caches.open(kCache);
      if (!(await cache.match(page))) await cache.add(page);
    } catch (error) {
      // No worker beside the page, or no room: it plays on, online only.
    }
  }

  return { Keep };
})();
