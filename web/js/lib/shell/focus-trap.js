// Tab and Shift+Tab going round inside one open dialog instead of reaching the page behind it.

const FOCUSABLE = 'button, [href], input:not([type="hidden"]), select, textarea, [tabindex]:not([tabindex="-1"])';

// What the couple can reach with Tab inside `root`, in order.
export function focusablesIn(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((el) => !el.disabled && !el.closest('[hidden]') && el.getClientRects().length > 0);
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
