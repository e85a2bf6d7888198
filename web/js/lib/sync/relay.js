// Talking to the relay: address normalisation, one request helper and the two ways answers are
// read (the sync calls keep a non-JSON text as the message; pairing calls count it as empty).

export const ADDRESS_REFUSED = 'Utilise HTTPS, ou localhost pour les essais.';

// HTTPS anywhere; plain HTTP only to this machine, without a path.
export function relayAddressAllowed(address) {
  return /^https:\/\//i.test(address) || /^http:\/\/(localhost|127\.0\.0\.1)(:\d+)?$/i.test(address);
}

// The relay's answer to a device it has revoked.
export const REVOKED_BY_RELAY = 'Cet appareil a été révoqué.';
export const isRevokedRefusal = (error) => Boolean(error) && error.status === 401 && error.message === REVOKED_BY_RELAY;

export function normalizeRelay(address) {
  return (address == null ? '' : String(address)).trim().replace(/\/+$/, '');
}

export function parseAnswer(text, { textAsMessage = false } = {}) {
  if (text === '') return {};
  try {
    const parsed = JSON.parse(text);
    return parsed !== null && typeof parsed === 'object' ? parsed : {};
  } catch {
    return textAsMessage ? { message: text } : {};
  }
}

// Sends one request; the body, when given, goes as JSON text. Answers {ok, status, answer}.
export async function relayRequest(fetchFn, url, { method = 'GET', headers = {}, body, textAsMessage = false, signal } = {}) {
  const init = { method, headers: { 'Content-Type': 'application/json', ...headers } };
  if (signal) init.signal = signal;
  if (body !== undefined) init.body = JSON.stringify(body);
  const response = await fetchFn(url, init);
  const text = await response.text();
  return { ok: response.ok, status: response.status, answer: parseAnswer(text, { textAsMessage }) };
}

const filledText = (value) => (typeof value === 'string' && value !== '' ? value : '');

export function refusalText(answer, fallback) {
  return filledText(answer.error) || fallback;
}

export const NO_ANSWER = 'Le relais ne répond pas.';
// How long a sync request may take, answer read included: a push carries the whole content.
export const SYNC_TIME_LIMIT_MS = 45000;

// Runs `send(signal)` for at most `ms`: then the request is aborted and the relay did not answer.
async function underLimit(ms, send) {
  const abort = new AbortController();
  let timer = null;
  const expired = new Promise((resolve, reject) => {
    timer = setTimeout(() => {
      abort.abort();
      reject(new Error(NO_ANSWER));
    }, ms);
  });
  const work = send(abort.signal);
  // The loser of the race is left to settle quietly.
  work.catch(() => {});
  try {
    return await Promise.race([work, expired]);
  } finally {
    clearTimeout(timer);
  }
}

/*
 * `deps`: { fetch, account(), deviceToken(), heard(answered)?, limitMs? }. The relay call of the sync
 * engine. A call without its own signal runs under the time limit; `heard` is told, for those, when
 * one starts (false) and when the relay answered anything (true). A call with a signal waits at the
 * relay on purpose and is not counted.
 */
export function createApi(deps) {
  const limitMs = deps.limitMs || SYNC_TIME_LIMIT_MS;
  const heard = deps.heard || (() => {});
  return async function api(path, options = {}) {
    const account = deps.account();
    const base = normalizeRelay(account && account.relayUrl);
    if (!base) throw new Error('Relais non configuré.');
    // The token never travels in clear, whatever address an older version kept.
    if (!relayAddressAllowed(base)) throw new Error(ADDRESS_REFUSED);
    const headers = { ...(options.headers || {}) };
    if (options.auth !== false) headers.Authorization = `Bearer ${await deps.deviceToken()}`;
    const request = (signal) =>
      relayRequest(deps.fetch, base + path, { method: options.method || 'GET', headers, body: options.body, textAsMessage: true, signal });
    let result;
    if (options.signal) result = await request(options.signal);
    else {
      heard(false);
      result = await underLimit(limitMs, request);
      heard(true);
    }
    const { ok, status, answer } = result;
    if (!ok) {
      const error = new Error(filledText(answer.error) || filledText(answer.message) || `Erreur relais ${status}`);
      error.status = status;
      throw error;
    }
    return answer;
  };
}
