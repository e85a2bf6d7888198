// The gate's wait for the secret vault: the first of ready, error or the timeout wins.

export const UNLOCK_TIMEOUT_MS = 8000;
export const VAULT_ERROR_FALLBACK = "Impossible d'ouvrir le coffre sécurisé.";
export const VAULT_TIMEOUT_MESSAGE = "Le coffre Windows met trop de temps à s'ouvrir.";

// `target` is the window (or any EventTarget); timers are the page's own.
export function waitForVault(target, password, timers = globalThis, now = () => Date.now()) {
  return new Promise((resolve, reject) => {
    let finished = false;
    let timer = null;
    const done = () => {
      finished = true;
      target.removeEventListener('velune:vault-ready', onReady);
      target.removeEventListener('velune:vault-error', onError);
      if (timer !== null) timers.clearTimeout(timer);
    };
    function onReady(event) {
      if (finished) return;
      done();
      resolve(event && event.detail);
    }
    function onError(event) {
      if (finished) return;
      done();
      const message = event && event.detail && event.detail.message;
      reject(new Error(message || VAULT_ERROR_FALLBACK));
    }
    target.addEventListener('velune:vault-ready', onReady);
    target.addEventListener('velune:vault-error', onError);
    target.dispatchEvent(new CustomEvent('velune:unlocked', { detail: { password, at: now() } }));
    if (finished) return; // answered synchronously
    timer = timers.setTimeout(() => {
      if (finished) return;
      done();
      reject(new Error(VAULT_TIMEOUT_MESSAGE));
    }, UNLOCK_TIMEOUT_MS);
  });
}
