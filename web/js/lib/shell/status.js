// Status messages: the editor's status line and the page toast.

export const TOAST_MS = 3200;

export function createStatus(doc = document, timers = window) {
  let toastTimer = null;
  return function studioMessage(message, tone = '') {
    const text = message == null ? '' : String(message);
    const status = doc.getElementById('studio-status');
    if (status) {
      status.textContent = text;
      status.dataset.tone = tone || '';
    }
    const toast = doc.getElementById('content-toast');
    if (!toast) return;
    toast.textContent = text;
    toast.dataset.tone = tone || '';
    toast.classList.add('is-visible');
    if (toastTimer !== null) timers.clearTimeout(toastTimer);
    toastTimer = timers.setTimeout(() => {
      toastTimer = null;
      toast.classList.remove('is-visible');
    }, TOAST_MS);
  };
}
