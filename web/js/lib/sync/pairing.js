// Pairing: one-time codes, invitations left encrypted at the relay under the code's hash, their
// claim by the new device, and the owner's one-time activation of the relay.
import { b64urlEncode, decoder, encoder, randomBytes, sha256Bytes, sha256Text } from '../core/encoding.js';
import { randomId } from '../core/ids.js';
import { decryptBytes, encryptBytes, invitationContext } from './envelope.js';
import { LABEL_MAX } from './devices.js';
import { ADDRESS_REFUSED, normalizeRelay, refusalText, relayAddressAllowed, relayRequest } from './relay.js';
import { spaceKeyring } from './secrets.js';

export { relayAddressAllowed };

export const CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
export const CODE_SYMBOLS = 24;
export const INVITATION_LIFETIME_MS = 10 * 60 * 1000;
const PROFILES = ['tavrin', 'quenda'];
export const STORE_CLOSED = "Le coffre de cet appareil n'est pas encore ouvert. Réessaie dans un instant.";

// The text « Copier l'invitation » writes: "Velune", "Relais : …", "Code : …". Answers
// {relayUrl, code} when `text` holds both, else null.
export function parseInvitationText(text) {
  const source = text == null ? '' : String(text);
  const relay = /Relais\s*:\s*(\S+)/i.exec(source);
  const code = /Code\s*:\s*([A-Za-z0-9 -]+)/i.exec(source);
  if (!relay || !code) return null;
  return { relayUrl: normalizeRelay(relay[1]), code: code[1].trim() };
}

// 256 is a multiple of 32, so each byte modulo 32 picks a symbol without bias.
export function randomPairCode(bytes = randomBytes(CODE_SYMBOLS)) {
  let symbols = '';
  for (const byte of bytes) symbols += CODE_ALPHABET[byte % 32];
  return symbols.match(/.{4}/g).join('-');
}

export function compactCode(text) {
  return (text == null ? '' : String(text)).toUpperCase().replace(/[^A-Z2-9]/g, '');
}

// `prefixes`: { hash, key }, build settings shared by every device of a space.
export const codeHash = (prefixes, code) => sha256Text(prefixes.hash + compactCode(code));
export const codeKey = (prefixes, code) => sha256Bytes(prefixes.key + compactCode(code));

/*
 * `deps`:
 *   core     { account(), patchAccount(partial), secretGet(key), acceptJoinedIdentity(payload), isUnlocked() }
 *   engine   { api, deviceToken(), syncNow(options), markDirty() }
 *   fetch, prefixes { hash, key }, now()
 */
export function createPairing(deps) {
  const { core, engine, prefixes } = deps;

  async function createInvitation(targetProfile) {
    const account = core.account();
    if (!account || !normalizeRelay(account.relayUrl)) throw new Error("Configure d'abord la synchronisation Internet.");
    if (!PROFILES.includes(targetProfile)) throw new Error('Profil inconnu.');
    if (account.role !== 'owner' && account.memberId !== targetProfile) {
      throw new Error('Tu peux seulement ajouter un appareil à ton propre profil.');
    }
    const code = randomPairCode();
    const hash = await codeHash(prefixes, code);
    const deviceToken = b64urlEncode(randomBytes(32));
    const tokenHash = await sha256Text(deviceToken);
    const deviceId = randomId('device');
    const masterKey = await core.secretGet('masterKey');
    if (!masterKey) throw new Error('Clé du Velune absente.');
    // Every later epoch's key goes along, so the new device opens what was sealed before it came.
    const ring = await spaceKeyring(core);
    const expiresAt = new Date(deps.now().getTime() + INVITATION_LIFETIME_MS).toISOString();
    const payload = {
      v: 1,
      veluneId: account.veluneId,
      memberId: targetProfile,
      role: targetProfile === 'tavrin' ? 'owner' : 'member',
      deviceId,
      masterKey,
      deviceToken,
      relayUrl: normalizeRelay(account.relayUrl),
      expiresAt,
    };
    if (ring.current > 0) payload.spaceKeys = JSON.stringify({ current: ring.current, keys: ring.keys });
    const envelope = await encryptBytes(await codeKey(prefixes, code), encoder.encode(JSON.stringify(payload)), invitationContext(hash));
    await engine.api('/v1/pair/create', {
      method: 'POST',
      body: { codeHash: hash, targetProfile, pendingDeviceId: deviceId, tokenHash, expiresAt, envelope },
    });
    return { code, expiresAt, targetProfile, deviceId };
  }

  // `label`: the name this device chose for itself; empty keeps the one made from its browser.
  async function claimInvitation(relayAddress, enteredCode, label = '') {
    const relay = normalizeRelay(relayAddress);
    if (!relayAddressAllowed(relay)) throw new Error(ADDRESS_REFUSED);
    const code = compactCode(enteredCode);
    if (code.length < 20) throw new Error("Le code d'invitation est incomplet.");
    // A claim uses the invitation up: never make it without a store to keep what it brings.
    if (!core.isUnlocked()) throw new Error(STORE_CLOSED);
    const hash = await codeHash(prefixes, code);
    const { ok, answer } = await relayRequest(deps.fetch, `${relay}/v1/pair/claim`, { method: 'POST', body: { codeHash: hash } });
    if (!ok || !answer.envelope) throw new Error(refusalText(answer, 'Invitation invalide ou expirée.'));
    const plain = await decryptBytes(await codeKey(prefixes, code), answer.envelope, invitationContext(hash));
    const payload = JSON.parse(decoder.decode(plain));
    // The address this device reached the relay by wins over the inviter's.
    payload.relayUrl = relay;
    const chosen = (label == null ? '' : String(label)).trim().slice(0, LABEL_MAX);
    if (chosen) payload.deviceLabel = chosen;
    await core.acceptJoinedIdentity(payload);
    // The inviter could not name this device: it says its own name on its first run.
    core.patchAccount({ labelPending: true });
    return payload;
  }

  async function bootstrapRelay(relayAddress, secret) {
    const account = core.account();
    if (!account || account.role !== 'owner') throw new Error('Seul le propriétaire peut initialiser le relais.');
    const relay = normalizeRelay(relayAddress);
    if (!relayAddressAllowed(relay)) throw new Error(ADDRESS_REFUSED);
    const tokenHash = await sha256Text(await engine.deviceToken());
    const { ok, answer } = await relayRequest(deps.fetch, `${relay}/v1/bootstrap`, {
      method: 'POST',
      headers: { 'X-Bootstrap-Secret': secret == null ? '' : String(secret) },
      body: {
        veluneId: account.veluneId,
        memberId: 'tavrin',
        role: 'owner',
        deviceId: account.deviceId,
        deviceLabel: account.deviceLabel,
        tokenHash,
      },
    });
    if (!ok) throw new Error(refusalText(answer, "Impossible d'initialiser le relais."));
    core.patchAccount({ relayUrl: relay });
    engine.markDirty();
    await engine.syncNow({ forcePush: true });
    return answer;
  }

  return { createInvitation, claimInvitation, bootstrapRelay, compactCode };
}
