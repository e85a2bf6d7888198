// What the sharing panel says: names, roles, the sync card by state, device rows. DOM-free.

export const memberName = (memberId) => (memberId === 'quenda' ? 'Quenda' : 'Tavrin');
export const memberInitial = (memberId) => (memberId === 'quenda' ? 'Q' : 'T');
export const roleName = (role) => (role === 'owner' ? 'Propriétaire' : 'Membre');

const SYNC_LOOKS = {
  ok: ['Synchronisé', 'À JOUR'],
  syncing: ['Synchronisation…', 'EN COURS'],
  offline: ['Hors ligne', 'HORS LIGNE'],
  error: ['Synchronisation', 'ERREUR'],
  revoked: ['Appareil retiré', 'RETIRÉ'],
  locked: ['Partage en pause', 'EN PAUSE'],
};

const STORE_NAMES = { host: "Coffre de l'application", stronghold: 'Coffre Stronghold', browser: 'Stockage du navigateur' };

// Where this device keeps its secrets, and whether that store is open now.
export function storeText(kind, open) {
  return `${STORE_NAMES[kind] || STORE_NAMES.browser} · ${open ? 'ouvert' : 'fermé, mot de passe attendu'}`;
}

export const LOCKED_CARD = Object.freeze({
  state: 'locked',
  title: 'Partage en pause',
  text: 'Le partage attend le mot de passe de ce Velune.',
  badge: 'EN PAUSE',
});

// `given` the status just announced (optional), `stored` the last one kept, `open` whether the
// secret store is open: shut, nothing is shared whatever the last run said.
export function syncCard(account, given, stored, open = true) {
  if (!account || !account.relayUrl) {
    return {
      state: 'local',
      title: 'Local uniquement',
      text: 'Aucune donnée personnelle ne quitte cet appareil. Configure le relais privé pour synchroniser à distance.',
      badge: 'NON CONFIGURÉ',
    };
  }
  if (!open) return { ...LOCKED_CARD };
  const state = (given && given.state) || (stored && stored.state) || 'local';
  const text = (given && given.message) || (stored && stored.message) || 'Prêt';
  const [title, badge] = SYNC_LOOKS[state] || ['Synchronisation', 'PRÊT'];
  return { state, title, text, badge };
}

export const END_TEXTS = {
  revoked: 'Révoqué',
  current: 'Actuel',
  authorised: 'Autorisé',
  revoke: 'Révoquer',
  cancel: 'Annuler',
  pending: 'En attente',
};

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

// The invitation's life line, from its pending device's row (absent until the list has it).
export function inviteLife(row, expiresAt, now) {
  const expired = Date.parse(expiresAt) <= now;
  if (row && row.revoked) return { text: expired ? 'Code expiré. Crée une nouvelle invitation.' : 'Invitation annulée.', final: true };
  if (row && !row.pending) return { text: "Code utilisé : l'appareil a rejoint le Velune.", final: true };
  if (expired) return { text: 'Code expiré. Crée une nouvelle invitation.', final: true };
  return { text: 'Valable 10 minutes · une seule utilisation.', final: false };
}

// An owner invites Quenda; a device adds another to its own profile.
export const inviteCaption = (account, profile) =>
  profile === 'quenda' && account && account.role === 'owner' ? 'INVITER QUENDA' : `AJOUTER UN APPAREIL ${memberName(profile).toUpperCase()}`;
