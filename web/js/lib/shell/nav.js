// The navigation dock and the section tracking: which section is current while scrolling, the
// header's label for it, the dock's current item (centred in the tab bar), and dock clicks.
import { pageBoxes } from '../motion/dom.js';
import { frameCoalescer, prefersReducedMotion, restartClass, scrollBehaviour } from '../motion/frame.js';
import { FIRST_SECTION, centredScrollLeft, currentSection, isRail, mainTargets, markerDepth, sectionLabel } from './nav-rules.js';

const LABEL_ENTER_CLASS = 'is-entering';
// Where the browser never says a scroll has ended, it is taken as ended after this long without one;
// where it does, this only covers a scroll whose end never came.
const REST_AFTER_MS = 150;
const REST_FALLBACK_MS = 2000;
// Body classes of the layers that cover the site: the header and the dock are out of reach and
// the tracking waits.
const COVERING_CLASSES = ['manage-open', 'book30-open'];

export function replaceFragment(win, fragment) {
  try {
    win.history.replaceState(win.history.state, '', fragment);
  } catch {
    // Some embedded views refuse history changes; the scroll still happens.
  }
}

// `openManageView(filter)`: opens the manage panel (it refuses while the site is locked).
export function createNav({ doc = document, win = window, openManageView }) {
  const dock = doc.getElementById('mobile29-rail');
  const label = doc.getElementById('app50-current-section');
  const links = dock ? Array.from(dock.querySelectorAll('a[data-nav-target]')) : [];
  let current = FIRST_SECTION;
  let wasRail = isRail(win.innerWidth);
  // The header's label sits in a live region: it names the section where a scroll comes to rest,
  // never each section a long scroll passes on its way, which a screen reader would read out one
  // after another. The dock follows every frame.
  let scrolling = false;
  let restTimer = 0;
  const tellsScrollEnd = 'onscrollend' in win;

  function centreLink(link, behavior) {
    if (!dock || !link) return;
    const left = centredScrollLeft(link.offsetLeft, link.offsetWidth, dock.clientWidth);
    if (typeof dock.scrollTo === 'function') dock.scrollTo({ left, behavior });
    else dock.scrollLeft = left;
  }

  function setCurrent(id) {
    current = id;
    let currentLink = null;
    for (const link of links) {
      const on = link.getAttribute('data-nav-target') === id;
      link.classList.toggle('is-current', on);
      if (on) {
        currentLink = link;
        link.setAttribute('aria-current', 'location');
      } else link.removeAttribute('aria-current');
    }
    if (!scrolling) showLabel();
    if (!isRail(win.innerWidth)) centreLink(currentLink, scrollBehaviour(win));
  }

  function showLabel() {
    const text = sectionLabel(current);
    if (!label || label.textContent === text) return;
    label.textContent = text;
    if (prefersReducedMotion(win)) label.classList.remove(LABEL_ENTER_CLASS);
    else restartClass(label, LABEL_ENTER_CLASS);
  }

  function onScroll() {
    scrolling = true;
    win.clearTimeout(restTimer);
    restTimer = win.setTimeout(atRest, tellsScrollEnd ? REST_FALLBACK_MS : REST_AFTER_MS);
    requestUpdate();
  }

  function atRest() {
    win.clearTimeout(restTimer);
    scrolling = false;
    update();
    showLabel();
  }

  const paused = () => COVERING_CLASSES.some((name) => doc.body.classList.contains(name));

  // Section tops measured once per layout change, not in every scroll frame: a box read there
  // after the effects' writes forced a style pass over whole sections while a jump scrolled.
  let boxes = null;
  function topOf(id) {
    if (!boxes) {
      const ids = mainTargets.filter((target) => doc.getElementById(target));
      const measured = pageBoxes(
        win,
        doc,
        ids.map((target) => doc.getElementById(target)),
      );
      boxes = (target) => {
        const at = ids.indexOf(target);
        return at < 0 ? null : measured()[at].top;
      };
    }
    return boxes(id);
  }

  function update() {
    if (paused()) return;
    const rail = isRail(win.innerWidth);
    const leftRail = wasRail && !rail;
    wasRail = rail;
    const candidate = currentSection(topOf, win.scrollY + markerDepth(win.innerHeight), mainTargets);
    if (candidate !== current) setCurrent(candidate);
    else if (leftRail)
      centreLink(
        links.find((link) => link.classList.contains('is-current')),
        'auto',
      );
  }

  const requestUpdate = frameCoalescer(win, update);

  function jumpTo(id) {
    const section = doc.getElementById(id);
    if (!section) return;
    setCurrent(id);
    replaceFragment(win, `#${id}`);
    section.scrollIntoView({ block: 'start', behavior: scrollBehaviour(win) });
  }

  // Focus follows the jump, so the next Tab goes on inside the section reached instead of along
  // the rest of the dock and back through every section before it.
  function focusSection(id) {
    const section = doc.getElementById(id);
    if (!section) return;
    if (!section.hasAttribute('tabindex')) section.setAttribute('tabindex', '-1');
    section.focus({ preventScroll: true });
  }

  function onLinkClick(event) {
    event.preventDefault();
    event.stopImmediatePropagation();
    const id = event.currentTarget.getAttribute('data-nav-target');
    jumpTo(id);
    focusSection(id);
  }

  function onManageClick(event) {
    event.preventDefault();
    event.stopImmediatePropagation();
    openManageView('all');
  }

  // Hidden or dimmed chrome must not keep keyboard focus either.
  function syncInert() {
    const covered = paused();
    for (const el of [doc.getElementById('nav-dock'), dock]) {
      if (el) el.inert = covered;
    }
  }

  function initNav29() {
    for (const link of links) link.addEventListener('click', onLinkClick);
    const manage = dock && dock.querySelector('.mobile29-manage');
    if (manage) manage.addEventListener('click', onManageClick);
    win.addEventListener('scroll', onScroll, { passive: true });
    if (tellsScrollEnd) win.addEventListener('scrollend', atRest);
    win.addEventListener('resize', requestUpdate);
    if (typeof win.MutationObserver === 'function') {
      new win.MutationObserver(syncInert).observe(doc.body, { attributes: true, attributeFilter: ['class'] });
    }
    syncInert();
    setCurrent(FIRST_SECTION);
    update();
  }

  return { initNav29, setCurrent, update, jumpTo, current: () => current };
}
