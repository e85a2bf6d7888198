// What the service worker keeps: the one tree it was built with, under a cache named after that
// tree's digest, and which requests it answers from there. Pure: no worker or DOM globals.
export const CACHE_PREFIX = 'velune-page-';
export const ROOT_KEY = '';
export const TREE_KEY = 'velune-tree.json';

export const cacheName = (digest) => `${CACHE_PREFIX}${digest.slice(0, 16)}`;

// The tree's files with the hash each must have. The document is checked for arriving whole only:
// whoever serves it adds its configuration to it (the relay, the host). The tree's description is
// checked against the digest it carries.
export function precacheEntries(tree) {
  const entries = [
    { key: ROOT_KEY, hash: null },
    { key: TREE_KEY, hash: null, digest: tree.digest },
  ];
  for (const [key, hash] of Object.entries(tree.files)) {
    if (key !== 'index.html') entries.push({ key, hash });
  }
  return entries;
}

// The cache key of a request, or null when the worker leaves it to the network: other origins,
// anything outside the page's scope, the relay's API (/v1/) and the host's (/__vl/), which must
// always be live.
export function cacheKeyOf(url, mode, scope) {
  const target = new URL(url);
  const base = new URL(scope);
  if (target.origin !== base.origin || !target.pathname.startsWith(base.pathname)) return null;
  let rel;
  try {
    rel = decodeURIComponent(target.pathname.slice(base.pathname.length));
  } catch {
    return null;
  }
  if (/^(v1|__vl)(\/|$)/.test(rel)) return null;
  if (mode === 'navigate' || rel === 'index.html') return ROOT_KEY;
  return rel;
}

export const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

// The short form the sharing panel shows: three groups of four hexadecimal digits.
export const fingerprintOf = (digest) => (/^[0-9a-f]{12}/.test(digest || '') ? digest.slice(0, 12).match(/.{4}/g).join(' ') : '');
