// The host proves itself before the window trusts its port again: the window sends a fresh nonce and
// the host answers with its HMAC under the window's session. Whatever took the port after the host
// ended does not know the session, so the window asks it nothing that would carry it.
import { b64urlDecode, b64urlEncode, encoder } from './encoding.js';
import { HOST_GONE_MESSAGE } from './host-live.js';

export const PROOF_PATH = '/__vl/v1/proof';
export const NONCE_BYTES = 32;
// The wait for an answer, counted in ticks of the window's own timers: a frozen window counts none, so
// a proof still under way when it thaws is not taken for a missing one.
export const PROOF_TICK = 1000;
export const PROOF_TICKS = 15;

async function askProof(fetch, nonce) {
  const response = await fetch(`${PROOF_PATH}?nonce=${b64urlEncode(nonce)}`, { cache: 'no-store' });
  if (!response.ok) return null;
  const body = await response.json();
  return body && typeof body.proof === 'string' ? b64urlDecode(body.proof) : null;
}

// Resolves true once the listener on the port has proved that it knows `session`, false for a wrong,
// missing or late proof; never rejects. The request carries no session. `crypto`: the window's
// (getRandomValues, subtle); `timers`: { setInterval, clearInterval }.
export async function proveHost({ fetch, session, crypto, timers }) {
  const nonce = crypto.getRandomValues(new Uint8Array(NONCE_BYTES));
  let interval = null;
  const late = new Promise((resolve) => {
    let ticks = 0;
    interval = timers.setInterval(() => {
      ticks += 1;
      if (ticks >= PROOF_TICKS) resolve(null);
    }, PROOF_TICK);
  });
  try {
    const answer = askProof(fetch, nonce).catch(() => null); // refused, not JSON, not base64: no proof
    const proof = await Promise.race([answer, late]);
    if (!proof) return false;
    const key = await crypto.subtle.importKey('raw', encoder.encode(session), { name: 'HMAC', hash: 'SHA-256' }, false, ['verify']);
    return await crypto.subtle.verify('HMAC', key, proof, nonce);
  } catch {
    return false; // a session Web Crypto takes for no key: nothing can be proved
  } finally {
    timers.clearInterval(interval);
  }
}

// Code fetched after the boot (a worker, a vendored script) would run in the page's origin: under the
// host, its address is handed to the browser only once the port's listener has just proved itself.
// Resolves at once where the page has no host (a plain browser, the desktop shell); otherwise rejects
// with the host's end, which the window then shows.
export async function whenHostProven(win) {
  const host = win.VELUNE_WINDOWS_HOST;
  if (!host || typeof host.session !== 'string') return;
  const proven = await proveHost({
    fetch: (...args) => win.fetch(...args),
    session: host.session,
    crypto: win.crypto,
    timers: { setInterval: (fn, ms) => win.setInterval(fn, ms), clearInterval: (id) => win.clearInterval(id) },
  });
  if (proven) return;
  win.dispatchEvent(new win.CustomEvent('velune:host-gone', { detail: { message: HOST_GONE_MESSAGE } }));
  throw new Error(HOST_GONE_MESSAGE);
}
