// The synchronisation's status record {state, message, at}: kept in local storage so the sharing
// panel shows the last outcome at once, and announced with velune:sync-status.

export const STATUS_KEY = 'velune-sync-status-v74';

export const MESSAGES = {
  local: 'Local uniquement · relais non configuré',
  locked: "Synchronisation en attente d'ouverture du Velune",
  offline: 'Hors ligne · changements conservés localement',
  syncing: 'Synchronisation…',
  revoked: 'Cet appareil a été retiré du Velune. Tes changements restent sur cet appareil.',
};

export const okMessage = (merged) => (merged > 0 ? `À jour · ${merged} changement distant fusionné` : 'À jour');
export const errorMessage = (error) => `Synchronisation impossible · ${error && error.message ? error.message : String(error)}`;

// `deps`: { storage, dispatch(name, detail), now() }.
export function createStatus(deps) {
  function status(state, message) {
    const record = { state, message, at: deps.now().toISOString() };
    try {
      deps.storage.setItem(STATUS_KEY, JSON.stringify(record));
    } catch {
      // The event still tells the panel; only the copy for the next page life is lost.
    }
    deps.dispatch('velune:sync-status', record);
    return record;
  }

  function lastStatus() {
    try {
      const parsed = JSON.parse(deps.storage.getItem(STATUS_KEY));
      return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : null;
    } catch {
      return null;
    }
  }

  return { status, lastStatus };
}
