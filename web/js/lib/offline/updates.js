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

  // The notice exists only once a new tree is ready: the document's skeleton stays as it is.
  function noticeView() {
    let notice = doc.getElementById('velune81-update');
    if (notice) return notice;
    notice = doc.createElement('div');
    notice.id = 'velune81-update';
    notice.className = 'velune81-update';
    notice.setAttribute('role', 'status');
    const text = doc.createElement('p');
    text.textContent = UPDATE_READY;
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'velune81-update__button';
    button.textContent = 'Recharger';
    notice.append(text, button);
    doc.body.append(notice);
    return notice;
  }

  function offer(worker) {
    const notice = noticeView();
    const button = notice.querySelector('button');
    notice.hidden = false;
    button.onclick = () => {
      wanted = true;
      button.disabled = true;
      worker.postMessage({ type: 'velune:take-update' });
    };
  }

  // The digest of the tree this page runs, read once.
  let running = null;
  const runningDigest = () => {
    running = running || readDigest();
    return running;
  };
  async function readDigest() {
    try {
      const response = await win.fetch(TREE_KEY, { cache: 'no-cache' });
      return response.ok ? (await response.json()).digest || '' : '';
    } catch {
      return '';
    }
  }

  const digestOf = (worker) =>
    new Promise((resolve) => {
      const channel = new win.MessageChannel();
      channel.port1.onmessage = (event) => resolve(String(event.data || ''));
      worker.postMessage({ type: 'velune:tree' }, [channel.port2]);
    });

  // A worker that finishes installing while another controls the page is offered when it holds
  // another tree; one holding the same tree (a browser may install the same worker twice when the
  // page reloads during the first install) takes over quietly.
  async function installed(worker) {
    const [next, current] = await Promise.all([digestOf(worker), runningDigest()]);
    if (next && next === current) worker.postMessage({ type: 'velune:take-update' });
    else offer(worker);
  }

  const seen = new WeakSet();
  function watch(registration) {
    const follow = (worker) => {
      if (!worker) return;
      const check = () => {
        if (worker.state === 'installed' && serviceWorker.controller && !seen.has(worker)) {
          seen.add(worker);
          installed(worker);
        }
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
    if (!registration) return;
    watch(registration);
    // A phone keeps the page open for days: a return to it looks for a new tree.
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState === 'visible') registration.update().catch(() => {});
    });
  }

  async function showFingerprint() {
    const out = doc.getElementById('velune81-fingerprint');
    if (!out) return;
    out.textContent = fingerprintOf(await runningDigest()) || FINGERPRINT_MISSING;
  }

  return { register, showFingerprint };
}
