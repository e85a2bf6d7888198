// Page script native-shell: decides the runtime first of all and publishes VELUNE_NATIVE; under the
// Windows host, keeps the host alive with one liveness stream per profile and tells when it has gone.
import { detectRuntime } from '../lib/core/runtime.js';
import { publish } from '../lib/core/publish.js';
import { installNativeGuards, markDocument } from '../lib/core/native-shell.js';
import { HOST_GONE_MESSAGE, createHostLiveness, holdOnePerProfile } from '../lib/core/host-live.js';
import { proveHost } from '../lib/core/host-proof.js';
import { showHostGone } from '../lib/core/host-gone-view.js';

const runtime = detectRuntime(window, navigator.userAgent);
publish('VELUNE_NATIVE', runtime.native);
markDocument(runtime.native);
if (runtime.native.enabled) installNativeGuards();

if (runtime.windowsHost) {
  const session = window.VELUNE_WINDOWS_HOST.session;
  // Named after the session: the windows of one host share its stream and its end, and a later host
  // (after an update) starts afresh.
  const shared = `velune-host-live:${session}`;
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(shared) : null;
  let goneMessage = null;
  // Once per window, whoever found it: this window's stream, another window, or a vault request.
  const hostGone = (message) => {
    if (goneMessage !== null) return;
    goneMessage = message;
    live.end();
    if (channel) channel.postMessage({ gone: message });
    showHostGone(document, message);
    window.dispatchEvent(new CustomEvent('velune:host-gone', { detail: { message } }));
  };
  const timers = {
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    setInterval: (fn, ms) => window.setInterval(fn, ms),
    clearInterval: (id) => window.clearInterval(id),
    now: () => Date.now(),
  };
  const live = createHostLiveness({
    fetch: (...args) => window.fetch(...args),
    session,
    prove: () => proveHost({ fetch: (...args) => window.fetch(...args), session, crypto: window.crypto, timers }),
    timers,
    onGone: hostGone,
  });
  if (channel) channel.onmessage = (event) => event.data && typeof event.data.gone === 'string' && hostGone(event.data.gone);
  window.addEventListener('velune:host-gone', (event) => hostGone((event.detail && event.detail.message) || HOST_GONE_MESSAGE));
  const holding = holdOnePerProfile(navigator.locks, shared, () => live.open());
  // A thawed, resumed or reconnected window checks its stream at once instead of at its next read.
  const reopen = () => holding() && live.open();
  document.addEventListener('resume', reopen);
  document.addEventListener('visibilitychange', () => document.visibilityState === 'visible' && reopen());
  window.addEventListener('pageshow', reopen);
  window.addEventListener('online', reopen);
}
