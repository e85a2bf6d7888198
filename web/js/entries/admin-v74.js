// Page script admin-v74: the sharing panel (onboarding, identity, sync, devices, invitations and
// the relay dialog). It publishes nothing; it drives VELUNE_SYNC and VELUNE_QR.
import { createAdminPanel } from '../lib/admin/panel.js';

const panel = createAdminPanel(window, document, {
  core: window.VELUNE_CORE,
  sync: window.VELUNE_SYNC,
  qr: window.VELUNE_QR,
  buildConfig: window.VELUNE_BUILD_CONFIG,
  reload: () => window.location.reload(),
  confirm: (text) => window.confirm(text),
  clipboard: navigator.clipboard,
});

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', panel.bind, { once: true });
else panel.bind();
