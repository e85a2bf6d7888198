// The page's side of the offline copy: registers the service worker where the page is a plain web
// page (a phone opening the couple's relay, any browser), offers a new tree once it is whole, and
// shows the tree's fingerprint in the sharing panel.
// Under the Windows host or a native shell there is no worker: the page lives only while its own
// local server runs, that server is updated with the page, and its document carries a session that
// a kept copy would replay after a restart.
import { fingerprintOf, TREE_KEY } from './precache.js';

export const UPDATE_READY = 'Une nouvelle version de Velune est prête.';
export const FINGERPRINT_MISSING = 'Empreinte indisponible.';

// `deps`: { native (VELUNE_NATIVE), serviceWorker (navigator.serviceWorker or undefined), reload }.
export function createOfflineShell(win, doc, deps) {
  const { native, serviceWorker, reload } = deps;
  let wanted = false;

  function offer(worker) {
    const notice = doc.getElementById('velune81-update');
    const button = doc.getElementById('velune81-update-reload');
    if (!notice || !button) return;
    notice.querySelector('p').textContent = UPDATE_READY;
    notice.hidden = false;
    button.onclick = () => {
      wanted = true;
      button.disabled = true;
      worker.postMessage({ type: 'velune:take-update' });
    };
  }

  // A worker that finishes installing while another controls the page holds the next tree.
  function watch(registration) {
    const follow = (worker) => {
      if (!worker) return;
      const check = () => {
        if (worker.state === 'installed' && serviceWorker.controller) offer(worker);
      };
      worker.addEventListener('statechange', check);
      check();
    };
    follow(registration.waiting);
    registration.addEventListener('updatefound', () => follow(registration.installing));
  }

  async function register() {
    if (!serviceWorker || (native && native.enabled) || !win.isSecureContext) return;
    serviceWorker.addEventListener('controllerchange', () => {
      if (wanted) reload();
    });
    let registration;
    try {
      registration = await serviceWorker.register('sw.js', { scope: './', updateViaCache: 'none' });
    } catch {
      // A browser that keeps no workers (private browsing, a blocked origin) only has no offline copy.
      return;
    }
    watch(registration);
    // A phone keeps the page open for days: a return to it looks for a new tree.
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState === 'visible') registration.update().catch(() => {});
    });
  }

  async function showFingerprint() {
    const out = doc.getElementById('velune81-fingerprint');
    if (!out) return;
    try {
      const response = await win.fetch(TREE_KEY, { cache: 'no-cache' });
      const text = fingerprintOf(response.ok ? (await response.json()).digest : '');
      out.textContent = text || FINGERPRINT_MISSING;
    } catch {
      out.textContent = FINGERPRINT_MISSING;
    }
  }

  return { register, showFingerprint };
}
