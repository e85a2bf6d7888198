// The service worker (sw.js): keeps the page's tree for offline use and takes a new tree only whole.
// VELUNE_TREE ({ digest, files }) is written into it at build time, so each tree has its own worker
// and the browser sees a new worker exactly when the tree changed.
/* global VELUNE_TREE */
import { cacheKeyOf, cacheName, CACHE_PREFIX, hex, precacheEntries } from '../lib/offline/precache.js';

const tree = VELUNE_TREE;
const scope = () => self.registration.scope;
const urlOf = (key) => new URL(key, scope()).href;

async function fetchChecked(entry) {
  const response = await fetch(urlOf(entry.key), { cache: 'no-cache', credentials: 'same-origin' });
  if (!response.ok) throw new Error(`${entry.key}: ${response.status}`);
  const bytes = await response.clone().arrayBuffer();
  if (entry.hash && hex(await crypto.subtle.digest('SHA-256', bytes)) !== entry.hash) throw new Error(`${entry.key}: altered`);
  if (entry.digest && JSON.parse(new TextDecoder().decode(bytes)).digest !== entry.digest) throw new Error(`${entry.key}: another tree`);
  return [entry.key, response];
}

// Every file is fetched and checked before the first is stored: a tree that arrives in part, or
// mixed with another one, never becomes a cache, and this worker then never installs.
async function precache() {
  const name = cacheName(tree.digest);
  const fetched = await Promise.all(precacheEntries(tree).map(fetchChecked));
  try {
    const cache = await caches.open(name);
    await Promise.all(fetched.map(([key, response]) => cache.put(urlOf(key), response)));
  } catch (error) {
    await caches.delete(name);
    throw error;
  }
}

self.addEventListener('install', (event) => event.waitUntil(precache()));

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      const keep = cacheName(tree.digest);
      for (const key of await caches.keys()) {
        if (key.startsWith(CACHE_PREFIX) && key !== keep) await caches.delete(key);
      }
      await self.clients.claim();
    })(),
  );
});

// The page asks which tree a waiting worker holds; its « Recharger » button lets that tree take over.
self.addEventListener('message', (event) => {
  const type = event.data && event.data.type;
  if (type === 'velune:tree' && event.ports[0]) event.ports[0].postMessage(tree.digest);
  if (type === 'velune:take-update') self.skipWaiting();
});

async function answer(key, request) {
  const cache = await caches.open(cacheName(tree.digest));
  return (await cache.match(urlOf(key))) || fetch(request);
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET') return;
  const key = cacheKeyOf(request.url, request.mode, scope());
  if (key === null) return;
  event.respondWith(answer(key, request));
});
