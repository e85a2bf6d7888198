// Anchors land just under the fixed header, whatever its height at this width (one row or two):
// the root's scroll padding follows the header's measured height.
export const HEADER_GAP_PX = 8;

export function trackHeaderOffset(doc = document, win = window) {
  const header = doc.getElementById('nav-dock');
  if (!header) return;
  const root = doc.documentElement;
  const apply = () => {
    const height = header.getBoundingClientRect().height;
    // The property itself, not a custom property read by it: Chromium restyles every element of
    // the page when a custom property of the root changes, registered as inherited or not.
    if (height > 0) root.style.scrollPaddingTop = `${Math.round(height + HEADER_GAP_PX)}px`;
  };
  apply();
  if (typeof win.ResizeObserver === 'function') new win.ResizeObserver(apply).observe(header);
  else win.addEventListener('resize', apply);
}
