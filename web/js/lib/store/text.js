// Escaping and the link and picture rules: every text, id, link and picture placed into markup
// passes here first.

export function studioEscape(value) {
  if (value == null) return '';
  return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#039;');
}

export function studioSafeHref(value) {
  if (value == null) return '';
  const text = String(value).trim();
  return /^https?:\/\//i.test(text) ? text : '';
}

export function studioSafeImage(value) {
  if (value == null) return '';
  const text = String(value).trim();
  if (/^data:image\//i.test(text) || /^https?:\/\//i.test(text)) return text;
  return /^assets\/images\/[A-Za-z0-9_.-]+$/.test(text) ? text : '';
}
