// The media client (VELUNE_MEDIA_SYNC): encrypted photo variants to and from the relay's media
// endpoints, authorised by this device's token. It never sees a clear image.
import { NO_ANSWER, REVOKED_BY_RELAY, normalizeRelay, parseAnswer, refusalText } from '../sync/relay.js';
import { deviceToken } from '../sync/secrets.js';

export const NOT_CONFIGURED = 'Relais non configuré.';
export { NO_ANSWER };

// How long one request may take, answer read included: a display variant of a few megabytes on a
// slow uplink, a thumbnail or a deletion. A relay that hangs must never hold the queue for good.
export const TIME_LIMITS_MS = { PUT: 90000, GET: 30000, DELETE: 20000 };

// An error of the network or of the time limit: the relay could not be reached, so a flush stops
// there instead of waiting on the same relay for every job.
function unreachable(message) {
  const error = new Error(message);
  error.unreachable = true;
  return error;
}

// `deps`: { fetch, core: { account(), secretGet(name) }, limits? (time limits by method, ms) }.
export function createMediaClient(deps) {
  const limits = { ...TIME_LIMITS_MS, ...(deps.limits || {}) };
  const base = () => {
    const account = deps.core.account();
    return normalizeRelay(account && account.relayUrl);
  };

  // Runs `read(response)` under the method's time limit; the request is aborted when it runs out.
  async function send(method, photoId, variant, read, { body, headers = {}, query = '' } = {}) {
    const root = base();
    if (!root) throw new Error(NOT_CONFIGURED);
    const token = await deviceToken(deps.core);
    const path = `${root}/v1/media/${encodeURIComponent(photoId)}${variant == null ? '' : `/${encodeURIComponent(variant)}`}${query}`;
    const abort = new AbortController();
    const init = { method, headers: { ...headers, Authorization: `Bearer ${token}` }, signal: abort.signal };
    if (body !== undefined) init.body = body;
    let timer = null;
    const expired = new Promise((resolve, reject) => {
      timer = setTimeout(() => {
        abort.abort();
        reject(unreachable(NO_ANSWER));
      }, limits[method]);
    });
    const work = (async () => {
      let response;
      try {
        response = await deps.fetch(path, init);
      } catch (error) {
        throw unreachable((error && error.message) || NO_ANSWER);
      }
      return read(response);
    })();
    // The loser of the race is left to settle quietly.
    work.catch(() => {});
    try {
      return await Promise.race([work, expired]);
    } finally {
      clearTimeout(timer);
    }
  }

  const answerOf = async (response) => parseAnswer(await response.text());

  // A refusal, marked when the relay says this device is revoked: the queue then stops asking.
  function refused(response, answer, fallback) {
    const error = new Error(refusalText(answer, fallback));
    if (response.status === 401 && answer.error === REVOKED_BY_RELAY) error.revoked = true;
    return error;
  }

  // `keyEpoch`: the space key's epoch the variant is sealed under; the relay refuses one older than
  // the space's, so a device that has not yet taken a new key sends nothing under the old one.
  const put = (photoId, variant, blob, keyEpoch = 0) =>
    send(
      'PUT',
      photoId,
      variant,
      async (response) => {
        const answer = await answerOf(response);
        if (!response.ok) throw refused(response, answer, `Envoi photo impossible (${response.status})`);
        return answer;
      },
      { body: blob, headers: { 'Content-Type': 'application/octet-stream' }, query: keyEpoch > 0 ? `?keyEpoch=${keyEpoch}` : '' },
    );

  const get = (photoId, variant) =>
    send('GET', photoId, variant, async (response) => {
      if (response.status === 404) return null;
      if (!response.ok) throw new Error(refusalText(await answerOf(response), `Téléchargement photo impossible (${response.status})`));
      return response.blob();
    });

  const remove = (photoId) =>
    send('DELETE', photoId, null, async (response) => {
      const answer = await answerOf(response);
      if (!response.ok) throw refused(response, answer, `Suppression photo impossible (${response.status})`);
      return answer;
    });

  return { put, get, remove, isConfigured: () => base() !== '' };
}
