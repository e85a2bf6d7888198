// The page's side of the photo worker: one worker while imports come in, ended once idle. Where the
// browser has no OffscreenCanvas, or the worker cannot start, `available()` is false and the store
// prepares photos on the page as before.
import { whenHostProven } from '../core/host-proof.js';

const IDLE_MS = 5000;

// `win`: the window; `url`: the worker's script.
export function createWorkerSealer(win, url) {
  let worker = null;
  let broken = false;
  let next = 0;
  let idle = 0;
  const waiting = new Map(); // job id → { resolve, reject }

  const available = () =>
    !broken && typeof win.Worker === 'function' && typeof win.OffscreenCanvas === 'function' && typeof win.createImageBitmap === 'function';

  function fail(error) {
    for (const job of waiting.values()) job.reject(error);
    waiting.clear();
  }

  function stop() {
    if (worker) worker.terminate();
    worker = null;
  }

  function start() {
    const w = new win.Worker(url);
    w.onmessage = (event) => {
      const { id, ok, result, message, fallback } = event.data || {};
      const job = waiting.get(id);
      if (!job) return;
      waiting.delete(id);
      if (ok) job.resolve(result);
      else job.reject(Object.assign(new Error(message), { fallback: Boolean(fallback) }));
      if (!waiting.size) idle = win.setTimeout(stop, IDLE_MS);
    };
    // The script could not load or run: the page does the work from now on.
    w.onerror = (event) => {
      event.preventDefault?.();
      broken = true;
      stop();
      fail(Object.assign(new Error('photo worker failed'), { fallback: true }));
    };
    return w;
  }

  // Each start fetches the worker's script afresh: under the host, only from a host just proved.
  let starting = null;
  async function started() {
    if (worker) return worker;
    if (!starting) starting = whenHostProven(win).finally(() => (starting = null));
    await starting;
    if (!worker) worker = start();
    return worker;
  }

  // Resolves { display, thumb } as { blob, width, height, mime, size }, each blob sealed. The file
  // goes as a handle: the worker reads and decodes it, so its bytes never cross the page's thread.
  async function prepare(file, key, contexts, epoch = 0) {
    const w = await started();
    win.clearTimeout(idle);
    const id = (next += 1);
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      w.postMessage({ id, file, key, contexts, epoch });
    });
  }

  return { available, prepare };
}
