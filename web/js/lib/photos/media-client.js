// The media client (VELUNE_MEDIA_SYNC): encrypted photo variants to and from the relay's media
// endpoints, authorised by this device's token. It never sees a clear image.
import { normalizeRelay, parseAnswer, refusalText } from '../sync/relay.js';
import { deviceToken } from '../sync/secrets.js';

export const NOT_CONFIGURED = 'Relais non configuré.';

// `deps`: { fetch, core: { account(), secretGet(name) } }.
export function createMediaClient(deps) {
  const base = () => {
    const account = deps.core.account();
    return normalizeRelay(account && account.relayUrl);
  };

  async function send(method, photoId, variant, { body, headers = {} } = {}) {
    const root = base();
    if (!root) throw new Error(NOT_CONFIGURED);
    const token = await deviceToken(deps.core);
    const path = `${root}/v1/media/${encodeURIComponent(photoId)}${variant == null ? '' : `/${encodeURIComponent(variant)}`}`;
    const init = { method, headers: { ...headers, Authorization: `Bearer ${token}` } };
    if (body !== undefined) init.body = body;
    return deps.fetch(path, init);
  }

  const answerOf = async (response) => parseAnswer(await response.text());

  async function put(photoId, variant, blob) {
    const response = await send('PUT', photoId, variant, { body: blob, headers: { 'Content-Type': 'application/octet-stream' } });
    const answer = await answerOf(response);
    if (!response.ok) throw new Error(refusalText(answer, `Envoi photo impossible (${response.status})`));
    return answer;
  }

  async function get(photoId, variant) {
    const response = await send('GET', photoId, variant);
    if (response.status === 404) return null;
    if (!response.ok) throw new Error(refusalText(await answerOf(response), `Téléchargement photo impossible (${response.status})`));
    return response.blob();
  }

  async function remove(photoId) {
    const response = await send('DELETE', photoId, null);
    const answer = await answerOf(response);
    if (!response.ok) throw new Error(refusalText(answer, `Suppression photo impossible (${response.status})`));
    return answer;
  }

  return { put, get, remove, isConfigured: () => base() !== '' };
}
