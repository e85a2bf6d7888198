// Tab and Shift+Tab going round inside one open dialog instead of reaching the page behind it.

const FOCUSABLE = 'button, [href], input:not([type="hidden"]), select, textarea, [tabindex]:not([tabindex="-1"])';

// What the couple can reach with Tab inside `root`, in order.
export function focusablesIn(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter(
    (el) => !el.disabled && el.tabIndex >= 0 && !el.closest('[hidden]') && el.getClientRects().length > 0,
  );
}

// Moves focus round at the ends of `root`, or into it when it is elsewhere.
export function keepTabInside(event, root, doc) {
  const list = focusablesIn(root);
  if (!list.length) return;
  const first = list[0];
  const last = list[list.length - 1];
  const inside = root.contains(doc.activeElement);
  if (event.shiftKey && (doc.activeElement === first || !inside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (doc.activeElement === last || !inside)) {
    event.preventDefault();
    first.focus();
  }
}

// Where focus was before each open layer, to give it back when the layer closes.
const returnTargets = new WeakMap();

// Moves focus into `root` as it opens: to `initial` (an element or a selector inside) when shown.
export function focusInto(root, initial = null) {
  if (!root) return;
  const doc = root.ownerDocument;
  if (!returnTargets.has(root) && !root.contains(doc.activeElement)) returnTargets.set(root, doc.activeElement);
  const wanted = typeof initial === 'string' ? root.querySelector(initial) : initial;
  const target = wanted && wanted.getClientRects().length > 0 ? wanted : focusablesIn(root)[0];
  target?.focus({ preventScroll: true });
}

// Gives focus back to what had it before `root` opened, unless it has already gone elsewhere.
export function focusBack(root) {
  if (!root) return;
  const doc = root.ownerDocument;
  const back = returnTargets.get(root);
  returnTargets.delete(root);
  const active = doc.activeElement;
  const lost = !active || active === doc.body || root.contains(active);
  const target = lost ? stillThere(back, doc) : null;
  if (target) target.focus({ preventScroll: true });
}

const SAME_CONTROL = ['id', 'data-content-edit', 'data-content-add', 'data-photo-open', 'data-photo-delete', 'data-velune-photo-pick'];

// What to give focus back to: `el` itself, or the control that took its place when its list was
// drawn again (same action on the same item); null when neither is on screen.
export function stillThere(el, doc) {
  if (!el) return null;
  if (el.isConnected && el.getClientRects().length > 0) return el;
  for (const key of SAME_CONTROL) {
    const value = el.getAttribute(key);
    if (!value) continue;
    const found = [...doc.querySelectorAll(`[${key}]`)].find((n) => n.getAttribute(key) === value && n.getClientRects().length > 0);
    if (found) return found;
  }
  return null;
}
