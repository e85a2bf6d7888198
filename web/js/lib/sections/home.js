// The opening screen and "NOS PETITS RIENS": counters, next reunion panel, big-event tile,
// journey card, game card, wishing star and flip card.
import { studioFrenchDate, studioTodayIso } from '../store/dates.js';
import { studioEscape, studioSafeHref, studioSafeImage } from '../store/text.js';
import { daysBetween, dayMonthText, isoNoon, monthsTogether } from './days.js';
import { bigEventTile, drawWish, nextBigEvent } from './big-event.js';
import { journeyDateText, journeyRouteLabel, reunionPanel, travellerInitial, upcomingReunions } from './reunions.js';

// `ctx`: { doc, win, data(), reunions(), now() }.
export function createHome(ctx) {
  const { doc } = ctx;
  const byId = (id) => doc.getElementById(id);
  const setText = (id, text) => {
    const el = byId(id);
    if (el) el.textContent = text;
  };

  function getUpcomingReunions() {
    return upcomingReunions(ctx.reunions(), studioTodayIso(ctx.now())).map((r) => ({
      ...r,
      startDate: isoNoon(r.start),
      endDate: isoNoon(r.end || r.start),
    }));
  }

  function renderReunionQuick() {
    const panel = reunionPanel(getUpcomingReunions(), ctx.now());
    setText('next-count', panel.tile);
    // A word (« Aujourd'hui », « Demain ») is set smaller than a count, to fit its tile.
    byId('next-count')?.toggleAttribute('data-word', /\p{L}{3}/u.test(panel.tile));
    setText('next-name', panel.name);
    setText('reunion-countdown-big', panel.orb);
    setText('reunion-countdown-unit', panel.unit);
    setText('reunion-next-range', panel.range);
    setText('reunion-next-route', panel.route);
    setText('reunion-quick-summary', panel.summary);
    const card = byId('reunion-countdown-card');
    if (card) {
      card.classList.remove('is-now', 'is-soon');
      if (panel.cardClass) card.classList.add(panel.cardClass);
    }
    const list = byId('reunion-upcoming-list');
    if (!list) return;
    if (!panel.items.length) {
      list.innerHTML = '<div class="reunion-empty-v17">La prochaine date viendra se poser ici ✦</div>';
      return;
    }
    list.innerHTML = panel.items
      .map(
        (item) =>
          `<article class="${item.classes.join(' ')}">` +
          `<div class="reunion-upcoming-item__line"><span></span><small>${studioEscape(item.label)}</small></div>` +
          `<div class="reunion-upcoming-item__text"><strong>${studioEscape(item.range)}</strong><span>${studioEscape(item.route)}</span></div>` +
          '</article>',
      )
      .join('');
  }

  function renderBigEventCountdown() {
    const tile = bigEventTile(nextBigEvent(ctx.data().dates, ctx.now()), ctx.now());
    setText('big-event-count', tile.count);
    setText('big-event-name', tile.name);
    const mini = byId('big-event-mini');
    if (mini) {
      mini.classList.toggle('is-soon', tile.soon);
      mini.classList.toggle('is-today', tile.today);
    }
  }

  function renderCounters() {
    const dates = ctx.data().dates || {};
    const now = ctx.now();
    if (dates.union) {
      setText('days-together', String(Math.max(0, daysBetween(isoNoon(dates.union), now))));
      setText('months-together', String(monthsTogether(isoNoon(dates.union), now)));
      setText('months-together-since', dayMonthText(dates.union));
      setText('footer-since', `Ensemble depuis le ${studioFrenchDate(dates.union)}.`);
    }
    if (dates.firstMessage) setText('days-first', String(Math.max(0, daysBetween(isoNoon(dates.firstMessage), now))));
    renderReunionQuick();
    renderBigEventCountdown();
  }

  function renderJourneyDates() {
    const reunions = ctx.reunions();
    setText('home-visit-count', String(reunions.length));
    const list = byId('journey-dates');
    if (!list) return;
    list.innerHTML = reunions
      .map((r) => {
        const classes = ['journey-date', `journey-date--${travellerInitial(r)}`, ...(r.custom ? ['is-custom'] : [])];
        const edit = r.custom
          ? `<button type="button" class="journey-date__edit" aria-label="Modifier cette retrouvaille" title="Modifier cette retrouvaille" data-content-edit="${studioEscape(`calendar:${r.id}`)}">✎</button>`
          : '';
        return (
          `<div class="${classes.join(' ')}"><strong>${studioEscape(journeyDateText(r))}</strong>` +
          `<span>${studioEscape(journeyRouteLabel(r))}</span>${edit}</div>`
        );
      })
      .join('');
  }

  function setJourneyOpen(open) {
    const toggle = byId('journey-toggle');
    const panel = byId('journey-dates-panel');
    if (!toggle || !panel) return;
    toggle.classList.toggle('is-open', open);
    panel.classList.toggle('is-open', open);
    toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    toggle.textContent = open ? 'Masquer les dates' : 'Voir les dates';
  }

  function initLittleThings() {
    const sky = ctx.data().sky || {};
    const image = byId('sky-game-image');
    const picture = studioSafeImage(sky.image);
    if (image && picture) image.src = picture;
    for (const [id, url] of [
      ['sky-android', sky.android],
      ['sky-apple', sky.apple],
    ]) {
      const link = byId(id);
      const href = studioSafeHref(url);
      if (!link || !href) continue;
      link.href = href;
      link.target = '_blank';
      link.rel = 'noopener noreferrer';
    }

    renderJourneyDates();
    const toggle = byId('journey-toggle');
    if (toggle) toggle.addEventListener('click', () => setJourneyOpen(!byId('journey-dates-panel').classList.contains('is-open')));
    doc.addEventListener('pointerdown', (event) => {
      const panel = byId('journey-dates-panel');
      if (!panel || !panel.classList.contains('is-open')) return;
      if (event.target instanceof Element && event.target.closest('.journey-card')) return;
      setJourneyOpen(false);
    });

    const star = byId('wish-star');
    if (star) {
      star.addEventListener('click', () => {
        const text = byId('wish-text');
        if (text) text.textContent = drawWish(text.textContent);
        const card = byId('wish-card');
        if (!card) return;
        card.classList.remove('is-wishing');
        void card.offsetWidth; // restart the animation
        card.classList.add('is-wishing');
      });
    }

    const flip = byId('flip-note');
    if (flip) {
      flip.addEventListener('click', () => flip.classList.toggle('is-flipped'));
      flip.addEventListener('keydown', (event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        flip.classList.toggle('is-flipped');
      });
      doc.addEventListener('pointerdown', (event) => {
        if (!flip.classList.contains('is-flipped')) return;
        if (event.target instanceof Node && flip.contains(event.target)) return;
        flip.classList.remove('is-flipped');
      });
    }
  }

  return {
    renderCounters,
    renderReunionQuick,
    renderBigEventCountdown,
    renderJourneyDates,
    initLittleThings,
    getUpcomingReunions,
  };
}
