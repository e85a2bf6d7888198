// What the header's sharing mark says, from the last sync status, the dirty flag and the network:
// a change made here shows as being sent until a push has taken it.

export const MARK_TEXTS = {
  synced: 'Synchronisé',
  sending: 'Envoi…',
  waiting: 'En attente du relais',
  offline: 'Hors ligne',
  unreachable: 'Relais injoignable — tes changements partiront dès son retour.',
  revoked: 'Révoqué',
  paused: 'Partage en pause',
};

// A relay silent this long is told as out of reach.
export const UNREACHABLE_AFTER_MS = 30000;

// Milliseconds until a silence that began at `silentSince` (ISO text or null) counts, 0 once it
// does, null without one.
export function untilUnreachable(silentSince, now) {
  const since = silentSince ? Date.parse(silentSince) : NaN;
  if (Number.isNaN(since)) return null;
  return Math.max(0, since + UNREACHABLE_AFTER_MS - now.getTime());
}

const MONTHS = ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'];
const two = (n) => String(n).padStart(2, '0');

// "14:05" today, "7 mars, 14:05" another day; empty when there has been no exchange.
export function exchangeTime(iso, now) {
  const at = iso ? new Date(iso) : null;
  if (!at || Number.isNaN(at.getTime())) return '';
  const time = `${two(at.getHours())}:${two(at.getMinutes())}`;
  const sameDay = at.getFullYear() === now.getFullYear() && at.getMonth() === now.getMonth() && at.getDate() === now.getDate();
  return sameDay ? time : `${at.getDate()} ${MONTHS[at.getMonth()]}, ${time}`;
}

/*
 * `account` the account record (null when none), `status` the last status record, `dirty` whether
 * local changes wait to be pushed, `online` the browser's view, `silentSince` when the relay was
 * first asked without answering since (null when it answers), `now` a Date, `open` whether the
 * secret store is open.
 * Answers null when this device shares nothing (no relay), else {state, text, time, title}.
 */
export function markState({ account, status, dirty, online, silentSince = null, now, open = true }) {
  if (!account || !account.relayUrl) return null;
  const state = status && status.state;
  let kind;
  if (account.revokedAt || state === 'revoked') kind = 'revoked';
  // A window restored open waits for the password before it shares anything.
  else if (!open) kind = 'paused';
  else if (!online || state === 'offline') kind = 'offline';
  else if (untilUnreachable(silentSince, now) === 0) kind = 'unreachable';
  else if (dirty) kind = 'sending';
  else if (state === 'error' || state === 'locked' || state === 'local') kind = 'waiting';
  else kind = 'synced';
  const time = exchangeTime(account.lastSyncAt, now);
  const text = MARK_TEXTS[kind];
  const title = `${text}${time ? ` · dernier échange ${time}` : ''} · Ouvrir les appareils`;
  return { state: kind, text, time, title };
}

// What the header's live line says when the mark turns to `kind` after `previous` (the last kind
// other than a send): nothing for a send (every edit makes one), nor for the usual state at first.
export function markAnnouncement(previous, kind) {
  if (!kind || kind === previous || kind === 'sending') return null;
  if (previous === null && kind === 'synced') return null;
  return MARK_TEXTS[kind];
}
