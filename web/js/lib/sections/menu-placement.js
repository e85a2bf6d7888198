// Where the shared action menu layer goes next to its toggle. DOM-free.
export const MENU_WIDTH = 168;
export const MENU_HEIGHT = 92;
const MARGIN = 10;
const GAP = 7;

// `rect`: the toggle's {top, right, bottom}; `win`: {width, height}.
export function menuPlacement(rect, win) {
  const width = Math.min(MENU_WIDTH, win.width - 2 * MARGIN);
  const left = Math.min(Math.max(rect.right - width, MARGIN), win.width - width - MARGIN);
  let top = rect.bottom + GAP;
  if (top + MENU_HEIGHT > win.height - MARGIN) top = Math.max(MARGIN, rect.top - MENU_HEIGHT - GAP);
  return { left: Math.round(left), top: Math.round(top), width };
}
