// What the sharing panel says: names, roles, the sync card by state, device rows. DOM-free.

export const memberName = (memberId) => (memberId === 'quenda' ? 'Quenda' : 'Tavrin');
export const memberInitial = (memberId) => (memberId === 'quenda' ? 'Q' : 'T');
export const roleName = (role) => (role === 'owner' ? 'Propriétaire' : 'Membre');

const SYNC_LOOKS = {
  ok: ['Synchronisé', 'À JOUR'],
  syncing: ['Synchronisation…', 'EN COURS'],
  offline: ['Hors ligne', 'HORS LIGNE'],
  error: ['Synchronisation', 'ERREUR'],
};

// `given` the status just announced (optional), `stored` the last one kept.
export function syncCard(account, given, stored) {
  if (!account || !account.relayUrl) {
    return {
      state: 'local',
      title: 'Local uniquement',
      text: 'Aucune donnée personnelle ne quitte cet appareil. Configure le relais privé pour synchroniser à distance.',
      badge: 'NON CONFIGURÉ',
    };
  }
  const state = (given && given.state) || (stored && stored.state) || 'local';
  const text = (given && given.message) || (stored && stored.message) || 'Prêt';
  const [title, badge] = SYNC_LOOKS[state] || ['Synchronisation', 'PRÊT'];
  return { state, title, text, badge };
}

const FRENCH_DATE_TIME = { day: 'numeric', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit' };

export function seenText(lastSeenAt) {
  if (!lastSeenAt) return 'vu Jamais';
  const at = new Date(lastSeenAt);
  return Number.isNaN(at.getTime()) ? 'vu Jamais' : `vu ${at.toLocaleString('fr-FR', FRENCH_DATE_TIME)}`;
}

// One row of the device list: what it shows and which end it has ("revoked", "current",
// "revoke" button or "authorised").
export function deviceRow(device, account) {
  const current = Boolean(account) && device.deviceId === account.deviceId;
  let end = 'authorised';
  if (device.revoked) end = 'revoked';
  else if (current) end = 'current';
  else if (account && account.role === 'owner') end = 'revoke';
  return {
    marker: device.revoked ? '×' : '●',
    current,
    label: device.deviceLabel || 'Appareil',
    line: `${memberName(device.memberId)} · ${current ? 'cet appareil' : seenText(device.lastSeenAt)}`,
    end,
    deviceId: device.deviceId,
  };
}

export const END_TEXTS = { revoked: 'Révoqué', current: 'Actuel', authorised: 'Autorisé', revoke: 'Révoquer' };

export function relayStatusText(account, pending) {
  if (account && account.relayUrl) return 'La synchronisation est déjà reliée à ce serveur.';
  if (pending) return "Une seule étape avant l'invitation : relier le Velune à son serveur de synchronisation.";
  return 'Cette configuration se fait une seule fois sur le premier appareil de Tavrin.';
}

export function pendingNote(pending) {
  if (!pending) return '';
  return pending === 'quenda'
    ? "Après cette étape, l'invitation de Quenda sera créée automatiquement."
    : 'Après cette étape, le code pour le nouvel appareil Tavrin sera créé automatiquement.';
}

export const inviteText = (relayUrl, code) => `Velune\nRelais : ${relayUrl}\nCode : ${code}`;
