// Page script admin-v74: the sharing panel (onboarding, identity, sync, devices, invitations and
// the relay dialog), the page's fingerprint and its offline copy. It publishes nothing; it drives
// VELUNE_SYNC and VELUNE_QR.
import { createAdminPanel } from '../lib/admin/panel.js';
import { createSyncMark } from '../lib/admin/sync-mark.js';
import { createOfflineShell } from '../lib/offline/updates.js';
import { pageStorage } from '../lib/core/page-storage.js';

const panel = createAdminPanel(window, document, {
  core: window.VELUNE_CORE,
  sync: window.VELUNE_SYNC,
  qr: window.VELUNE_QR,
  buildConfig: window.VELUNE_BUILD_CONFIG,
  reload: () => window.location.reload(),
  confirm: (text) => window.confirm(text),
  clipboard: navigator.clipboard,
});

const mark = createSyncMark(window, document, {
  core: window.VELUNE_CORE,
  sync: window.VELUNE_SYNC,
  storage: pageStorage(window),
  online: () => navigator.onLine !== false,
  now: () => new Date(),
});

const offline = createOfflineShell(window, document, {
  native: window.VELUNE_NATIVE,
  serviceWorker: navigator.serviceWorker,
  reload: () => window.location.reload(),
});

function bind() {
  panel.bind();
  mark.bind();
  offline.showFingerprint();
  offline.register();
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', bind, { once: true });
else bind();
