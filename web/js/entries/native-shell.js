// Page script native-shell: decides the runtime first of all and publishes VELUNE_NATIVE; under the
// Windows host, holds the window's liveness stream to it.
import { detectRuntime } from '../lib/core/runtime.js';
import { publish } from '../lib/core/publish.js';
import { installNativeGuards, markDocument } from '../lib/core/native-shell.js';
import { createHostLiveness } from '../lib/core/host-live.js';
import { showHostGone } from '../lib/core/host-gone-view.js';

const runtime = detectRuntime(window, navigator.userAgent);
publish('VELUNE_NATIVE', runtime.native);
markDocument(runtime.native);
if (runtime.native.enabled) installNativeGuards();

if (runtime.windowsHost) {
  const live = createHostLiveness({
    fetch: (...args) => window.fetch(...args),
    session: window.VELUNE_WINDOWS_HOST.session,
    timers: {
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      setInterval: (fn, ms) => window.setInterval(fn, ms),
      clearInterval: (id) => window.clearInterval(id),
      now: () => Date.now(),
    },
    onGone: (message) => {
      showHostGone(document, message);
      window.dispatchEvent(new CustomEvent('velune:host-gone', { detail: { message } }));
    },
  });
  live.open();
  // A thawed, resumed or reconnected window checks its stream at once instead of at its next read.
  const reopen = () => live.open();
  document.addEventListener('resume', reopen);
  document.addEventListener('visibilitychange', () => document.visibilityState === 'visible' && reopen());
  window.addEventListener('pageshow', reopen);
  window.addEventListener('online', reopen);
}
