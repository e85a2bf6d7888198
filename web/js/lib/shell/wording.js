// Writes the couple's own sentences (gate welcome, chapter dividers, footer message) from the
// built-in content into the document, so a build changes them in one place.

export function applyWording(wording, doc = document) {
  if (!wording) return;
  const setText = (el, text) => {
    if (el && typeof text === 'string' && text) el.textContent = text;
  };
  setText(doc.querySelector('#gate .gate__welcome'), wording.welcome);
  setText(doc.querySelector('.site-footer__text'), wording.footerMessage);
  for (const [variant, text] of Object.entries(wording.dividers || {})) {
    for (const divider of doc.querySelectorAll(`.chapter-divider.${variant}`)) {
      setText(divider.querySelector('.chapter-divider__text'), text);
    }
  }
}
