// The library's grid with only the cards near the visible part of its panel in the page: the
// columns, the order and the Tab order stay the whole library's, and thumbnails of cards far away
// are given back. Touches the DOM.
import { gridWindow, rowCount, rowRange } from './grid-window.js';

const AHEAD_ROWS = 3; // rendered on each side of what shows
const KEEP_ROWS = 4; // thumbnails kept decrypted on each side of the rendered rows
const HIDDEN_ROWS = 6; // rendered while the panel is not laid out

/*
 * `deps`: { doc, win, grid() the element, show(img) to fill a thumbnail, release(id) to give a
 * thumbnail's object URL back }.
 */
export function createLibraryGrid(deps) {
  const { doc, win } = deps;
  let list = [];
  let index = new Map(); // id → position in list
  let markup = new Map(); // id → card markup of this list, made as cards are shown
  let cardOf = () => '';
  const markupOf = (id) => {
    if (!markup.has(id)) markup.set(id, cardOf(list[index.get(id)]));
    return markup.get(id);
  };
  const shown = new Map(); // id → card element in the grid
  const heights = new Map(); // row → measured height, while the columns stay
  let cols = 0;
  let gap = 0;
  let estimate = 0;
  let range = { firstRow: 0, lastRow: -1 };
  let held = new Set(); // ids whose thumbnails were asked for
  let frame = 0;
  let tabbing = null; // the Tab key being pressed: { back }
  let observer = null; // thumbnails load as their cards come near the visible part

  // Fills the thumbnails of new cards once they come near the visible part of the panel.
  function fill(cards) {
    const grid = el();
    const imgs = cards.flatMap((card) => [...card.querySelectorAll('img[data-photo-thumb]')]);
    if (typeof win.IntersectionObserver !== 'function') return imgs.forEach((img) => deps.show(img));
    const root = scrollParent(grid);
    if (!observer || observer.__root !== root) {
      observer?.disconnect();
      observer = new win.IntersectionObserver(
        (entries) => {
          for (const entry of entries) {
            if (!entry.isIntersecting) continue;
            observer.unobserve(entry.target);
            deps.show(entry.target);
          }
        },
        { root, rootMargin: '300px 0px' },
      );
      observer.__root = root;
    }
    for (const img of imgs) observer.observe(img);
    return undefined;
  }

  const unobserve = (card) => {
    if (observer) for (const img of card.querySelectorAll('img[data-photo-thumb]')) observer.unobserve(img);
  };

  const el = () => deps.grid();

  function scrollParent(node) {
    for (let p = node.parentElement; p && p !== doc.body; p = p.parentElement) {
      if (/(auto|scroll)/.test(win.getComputedStyle(p).overflowY)) return p;
    }
    return null;
  }

  function readColumns(grid) {
    const style = win.getComputedStyle(grid);
    const tracks = style.gridTemplateColumns || '';
    const repeat = /repeat\(\s*(\d+)/.exec(tracks);
    const n = repeat ? Number(repeat[1]) : tracks.split(/\s+/).filter((t) => t && t !== 'none').length;
    gap = parseFloat(style.rowGap) || 0;
    if (n !== cols) heights.clear();
    cols = Math.max(1, n || 1);
  }

  const heightOf = (row) => heights.get(row) ?? estimate;
  const geometry = () => ({ count: list.length, cols, heights: heightOf, gap });

  function visibleRange(grid) {
    const rect = grid.getBoundingClientRect();
    if (!rect.width) return null;
    if (!estimate) estimate = rect.width / cols + 60;
    const scroller = scrollParent(grid);
    const view = scroller ? scroller.getBoundingClientRect() : { top: 0, bottom: win.innerHeight };
    const top = Math.max(view.top, 0) - rect.top;
    const bottom = Math.min(view.bottom, win.innerHeight) - rect.top;
    return gridWindow({ ...geometry(), top, bottom, ahead: AHEAD_ROWS });
  }

  function makeCard(html) {
    const holder = doc.createElement('div');
    holder.innerHTML = html;
    const card = holder.firstElementChild;
    card.__markup = html;
    return card;
  }

  // Puts exactly the cards of [first, end) in the grid, in order, touching only what changes.
  function place(grid, first, end) {
    const wanted = new Set(list.slice(first, end).map((p) => p.id));
    let refocus = null;
    for (const child of [...grid.children]) {
      const id = child.getAttribute('data-photo-card');
      const keep = id && wanted.has(id) && shown.get(id) === child && child.__markup === markupOf(id);
      if (keep) continue;
      if (id && child.contains(doc.activeElement) && wanted.has(id)) {
        refocus = { id, open: doc.activeElement.hasAttribute('data-photo-open') };
      }
      child.remove();
      unobserve(child);
      if (id && shown.get(id) === child) shown.delete(id);
    }
    const added = [];
    let cursor = grid.firstElementChild;
    for (let i = first; i < end; i += 1) {
      const { id } = list[i];
      let card = shown.get(id);
      if (!card) {
        card = makeCard(markupOf(id));
        shown.set(id, card);
        added.push(card);
      }
      if (card === cursor) cursor = cursor.nextElementSibling;
      else grid.insertBefore(card, cursor);
    }
    if (refocus)
      shown
        .get(refocus.id)
        ?.querySelector(refocus.open ? '[data-photo-open]' : '[data-photo-delete]')
        ?.focus({ preventScroll: true });
    return added;
  }

  function measure(grid, r) {
    let changed = false;
    for (let row = r.firstRow; row <= r.lastRow; row += 1) {
      const card = shown.get(list[row * cols]?.id);
      const h = card ? card.getBoundingClientRect().height : 0;
      if (!h) continue;
      if (Math.abs(heightOf(row) - h) > 0.5) changed = true;
      heights.set(row, h);
    }
    if (heights.size) estimate = [...heights.values()].reduce((a, b) => a + b, 0) / heights.size;
    return changed;
  }

  function pad(grid, r) {
    grid.style.paddingTop = r.padTop ? `${r.padTop}px` : '';
    grid.style.paddingBottom = r.padBottom ? `${r.padBottom}px` : '';
  }

  // Thumbnails far from the rendered rows are given back: memory stays bounded.
  function releaseFar() {
    const from = Math.max(0, (range.firstRow - KEEP_ROWS) * cols);
    const to = (range.lastRow + 1 + KEEP_ROWS) * cols;
    const next = new Set();
    for (const id of held) {
      const at = index.get(id);
      if (at !== undefined && at >= from && at < to) next.add(id);
      else deps.release(id);
    }
    held = next;
  }

  // Draws the window from where the panel stands; `force` rows override it (keyboard moves).
  function update(force = null) {
    frame = 0;
    const grid = el();
    if (!grid || !list.length) return;
    readColumns(grid);
    let r = force ? rowRange(geometry(), force[0], force[1]) : visibleRange(grid);
    if (!r) r = rowRange({ ...geometry(), heights: () => 0 }, 0, HIDDEN_ROWS - 1);
    const added = place(grid, r.first, r.end);
    pad(grid, r);
    // Rows measured for the first time move the paddings; the rows themselves stay.
    if (measure(grid, r)) pad(grid, rowRange(geometry(), r.firstRow, r.lastRow));
    range = r;
    for (const card of added) card.querySelectorAll('img[data-photo-thumb]').forEach((img) => held.add(img.getAttribute('data-photo-thumb')));
    if (added.length) fill(added);
    releaseFar();
  }

  const schedule = () => {
    if (!frame && list.length) frame = win.requestAnimationFrame(() => update());
  };

  // A new list (import, deletion, caption, sync): the window stays where the panel is.
  function setList(next, card) {
    list = next;
    index = new Map(list.map((p, i) => [p.id, i]));
    markup = new Map();
    cardOf = card;
    for (const [id, node] of shown) {
      if (!index.has(id)) {
        node.remove();
        unobserve(node);
        shown.delete(id);
      }
    }
    const grid = el();
    if (grid && !list.length) {
      shown.clear();
      grid.style.paddingTop = '';
      grid.style.paddingBottom = '';
    }
    for (const id of held) if (!index.has(id)) held.delete(id);
    if (grid && list.length) {
      for (const child of [...grid.children]) if (!child.hasAttribute('data-photo-card')) child.remove();
      update();
    }
  }

  const rowOf = (i) => Math.floor(i / cols);

  // Brings card `i` into the page and focuses one of its two buttons.
  function focusCard(i, open) {
    const row = rowOf(i);
    update([row - AHEAD_ROWS, row + AHEAD_ROWS]);
    shown
      .get(list[i].id)
      ?.querySelector(open ? '[data-photo-open]' : '[data-photo-delete]')
      ?.focus();
  }

  const cardIndex = (node) => {
    const card = node instanceof win.Element ? node.closest('[data-photo-card]') : null;
    return card ? index.get(card.getAttribute('data-photo-card')) : undefined;
  };

  // Tab from a card's last button to the next card, Shift+Tab from its first to the previous,
  // even when that card is not in the page yet.
  function onKeydown(event) {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const i = cardIndex(event.target);
    if (i === undefined) return;
    const open = event.target.hasAttribute('data-photo-open');
    const next = event.shiftKey ? (open ? i - 1 : -1) : open ? -1 : i + 1;
    if (next < 0 || next >= list.length || shown.has(list[next].id)) return;
    event.preventDefault();
    focusCard(next, !event.shiftKey);
  }

  // Tab into the grid from outside reaches its first card, Shift+Tab its last, as if all were there.
  function onFocusin(event) {
    const grid = el();
    if (!tabbing || !grid || (event.relatedTarget && grid.contains(event.relatedTarget))) return;
    const back = tabbing.back;
    tabbing = null;
    const i = back ? list.length - 1 : 0;
    if (!list.length || shown.has(list[i].id)) return;
    focusCard(i, !back);
  }

  function bind() {
    const grid = el();
    if (!grid) return;
    grid.addEventListener('keydown', onKeydown);
    grid.addEventListener('focusin', onFocusin);
    doc.addEventListener(
      'keydown',
      (event) => {
        tabbing = event.key === 'Tab' ? { back: event.shiftKey } : null;
      },
      true,
    );
    doc.addEventListener('keyup', () => {
      tabbing = null;
    });
    doc.addEventListener('scroll', schedule, { capture: true, passive: true });
    win.addEventListener('resize', schedule);
    if (typeof win.ResizeObserver === 'function') new win.ResizeObserver(schedule).observe(grid);
  }

  return { bind, setList, update, shownCount: () => shown.size, rows: () => rowCount(list.length, cols) };
}
