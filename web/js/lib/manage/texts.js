// Counting texts of the panel and the footer.
import { plural } from '../merge/status-text.js';

export const elements = (n) => `${n} ${plural(n, 'élément')}`;

export function footerCountText(n) {
  return n === 0 ? 'Aucun contenu à gérer pour le moment' : `${elements(n)} ${plural(n, 'gérable')}`;
}

// The verb stays plural whatever the number.
export function restoreStatusText(n) {
  return n === 0 ? "Aucun élément d'origine supprimé." : `${elements(n)} d'origine peuvent être restaurés.`;
}

export const contextText = (groupLabel) => (groupLabel ? `Uniquement : ${groupLabel}` : "Vue d'ensemble du Velune");
