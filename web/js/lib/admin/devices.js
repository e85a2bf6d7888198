// The device list's rules, DOM-free: what each row shows, who may rename or revoke it, which
// devices a revoked one brought in, and when the list is worth asking the relay for again.
import { memberName } from './texts.js';

const FRENCH_DAY = { day: 'numeric', month: 'long', year: 'numeric' };
const FRENCH_DATE_TIME = { ...FRENCH_DAY, hour: '2-digit', minute: '2-digit' };
const FRENCH_TIME = { hour: '2-digit', minute: '2-digit' };

function dateOf(iso) {
  if (!iso) return null;
  const at = new Date(iso);
  return Number.isNaN(at.getTime()) ? null : at;
}

export function seenText(lastSeenAt) {
  const at = dateOf(lastSeenAt);
  return at ? `vu ${at.toLocaleString('fr-FR', FRENCH_DATE_TIME)}` : 'jamais vu';
}

export function joinedDay(joinedAt) {
  const at = dateOf(joinedAt);
  return at ? at.toLocaleDateString('fr-FR', FRENCH_DAY) : '';
}

export const labelOf = (device) => (device && device.deviceLabel) || 'Appareil';

// May this device (its `account`) rename `device`? Itself always; an owner any device; a member
// the devices of its own profile.
export function mayRename(device, account) {
  if (!account || device.revoked || device.pending) return false;
  if (device.deviceId === account.deviceId || account.role === 'owner') return true;
  return device.memberId === account.memberId;
}

// One row of the list: marker, label, line, the optional "Invité par" note and its end ("revoked",
// "current", "revoke" button, "cancel" button for a pending invitation, "pending" or "authorised").
export function deviceRow(device, account, devices = []) {
  const current = Boolean(account) && device.deviceId === account.deviceId;
  const owner = Boolean(account) && account.role === 'owner';
  const inviter = device.invitedBy ? devices.find((d) => d.deviceId === device.invitedBy) : null;
  let end = 'authorised';
  if (device.revoked) end = 'revoked';
  else if (current) end = 'current';
  else if (device.pending) end = owner ? 'cancel' : 'pending';
  else if (owner) end = 'revoke';
  let line;
  if (device.pending) {
    const expires = dateOf(device.invitationExpiresAt);
    line = `${memberName(device.memberId)} · ${expires ? `expire à ${expires.toLocaleTimeString('fr-FR', FRENCH_TIME)}` : 'code déjà utilisé ou expiré'}`;
  } else {
    line = `${memberName(device.memberId)} · ${current ? 'cet appareil' : seenText(device.lastSeenAt)}`;
  }
  return {
    marker: device.revoked ? '×' : device.pending ? '○' : '●',
    current,
    pending: Boolean(device.pending) && !device.revoked,
    label: device.pending && !device.revoked ? 'Invitation en attente' : labelOf(device),
    line,
    invitedBy: device.invitedBy ? `Invité par ${inviter ? labelOf(inviter) : 'un appareil retiré'}` : '',
    rename: mayRename(device, account),
    end,
    deviceId: device.deviceId,
  };
}

// The devices that `rootId` invited, and those they invited in turn, not yet revoked: the devices
// a stolen device may have left behind. Breadth first, each once.
export function invitedFrom(devices, rootId) {
  const found = [];
  const seen = new Set([rootId]);
  const queue = [rootId];
  while (queue.length) {
    const inviter = queue.shift();
    for (const d of devices) {
      if (d.invitedBy !== inviter || seen.has(d.deviceId)) continue;
      seen.add(d.deviceId);
      queue.push(d.deviceId);
      if (!d.revoked) found.push(d);
    }
  }
  return found;
}

// Of the devices a revoked one brought in, those proposed to go with it: the ones a lost or stolen
// device may have added lately, and the ones that never synchronised. Answers why, or '' for a
// device left unticked.
export const RECENT_DAYS = 14;
const DAY_MS = 24 * 60 * 60 * 1000;
export function proposedWith(device, now) {
  if (device.pending || !device.lastSeenAt) return 'Coché : jamais synchronisé.';
  const joined = dateOf(device.joinedAt);
  if (joined && now - joined.getTime() < RECENT_DAYS * DAY_MS) return `Coché : ajouté il y a moins de ${RECENT_DAYS} jours.`;
  return '';
}

// "Quenda · ajouté par Téléphone de Quenda le 3 mars 2026": whose it is, who added it, and when.
export function addedLine(device, devices) {
  const inviter = device.invitedBy ? devices.find((d) => d.deviceId === device.invitedBy) : null;
  const day = joinedDay(device.joinedAt);
  return `${memberName(device.memberId)} · ajouté par ${inviter ? labelOf(inviter) : 'un appareil retiré'}${day ? ` le ${day}` : ''}`;
}

// What in the account decides the list: a sync run's cursor and time do not.
export function listKey(account) {
  if (!account) return '';
  return JSON.stringify([
    account.relayUrl,
    account.veluneId,
    account.deviceId,
    account.memberId,
    account.role,
    account.deviceLabel,
    account.revokedAt,
  ]);
}

/*
 * When to ask the relay for the list: when the account changed in a way that decides it, when
 * asked, and never while the page is hidden (a request then waits until it is shown again).
 * `deps`: { visible(), load() }.
 */
export function createListRefresh(deps) {
  let key = null;
  let waiting = false;

  function request() {
    if (!deps.visible()) {
      waiting = true;
      return false;
    }
    waiting = false;
    deps.load();
    return true;
  }

  return {
    request,
    accountChanged(account) {
      const next = listKey(account);
      if (next === key) return false;
      key = next;
      return request();
    },
    shown() {
      return waiting ? request() : false;
    },
  };
}
