// A part checks the functions it is handed when it is built: a wiring mistake stops the page
// script at once and names what is missing, instead of leaving a control that does nothing.
export function needs(part, deps, names) {
  const missing = names.filter((name) => typeof deps[name] !== 'function');
  if (missing.length) throw new TypeError(`${part} : dépendance manquante (${missing.join(', ')})`);
  return deps;
}
