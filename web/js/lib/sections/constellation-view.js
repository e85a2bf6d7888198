// The constellation of words: stars, lines, the add node and the letter of the opened star.
import { studioEscape } from '../store/text.js';
import { moduleActionMenu } from './action-menu.js';
import { constellationMoments } from './view-rules.js';

const pad2 = (n) => String(n).padStart(2, '0');

const NARROW_PX = 760;
const speakerClass = (word) => (word.speaker === 'Tavrin' ? 'tavrin' : 'quenda');
const firstLetter = (text) => Array.from(String(text || ''))[0] || '';
const fixed = (n) => Number(n.toFixed(3));

// `ctx`: { doc, win, list(kind) }.
export function createConstellationView(ctx) {
  const { doc, win } = ctx;
  const byId = (id) => doc.getElementById(id);
  let selected = -1;
  let bound = false;

  const moments = () => constellationMoments(ctx.list('word'));

  function closeConstellation() {
    selected = -1;
    const letter = byId('constellation-letter');
    if (letter) letter.classList.remove('is-open');
    for (const star of doc.querySelectorAll('#constellation-nodes .constellation-node')) star.classList.remove('is-active');
  }

  function openConstellationMoment(index) {
    const word = moments()[index];
    const letter = byId('constellation-letter');
    if (!word || !letter) return;
    selected = index;
    letter.className = `constellation-letter is-open is-${speakerClass(word)}`;
    byId('constellation-letter-initial').textContent = firstLetter(word.speaker);
    byId('constellation-letter-category').textContent = word.category || 'NOTRE MOT';
    byId('constellation-letter-speaker').textContent = word.speaker || '';
    byId('constellation-letter-text').textContent = word.text || '';
    byId('constellation-letter-date').textContent = word.time ? `${word.date || ''} · ${word.time}` : word.date || '';
    const actions = byId('constellation-letter-actions');
    if (actions) {
      actions.hidden = false;
      actions.className = 'module-item-actions constellation-letter__actions';
      actions.innerHTML = moduleActionMenu('word', word.id, 'ce mot');
    }
    for (const star of doc.querySelectorAll('#constellation-nodes .constellation-node')) {
      star.classList.toggle('is-active', Number(star.getAttribute('data-constellation')) === index);
    }
    letter.classList.remove('is-arriving');
    void letter.offsetWidth; // restart the arrival animation
    letter.classList.add('is-arriving');
    if (win.innerWidth <= NARROW_PX) {
      win.setTimeout(() => letter.scrollIntoView({ behavior: 'smooth', block: 'center' }), 60);
    }
  }

  function bindOnce() {
    if (bound) return;
    bound = true;
    const close = byId('constellation-letter-close');
    if (close) close.addEventListener('click', closeConstellation);
    const nodes = byId('constellation-nodes');
    if (nodes) {
      nodes.addEventListener('click', (event) => {
        const star = event.target instanceof Element ? event.target.closest('[data-constellation]') : null;
        if (star) openConstellationMoment(Number(star.getAttribute('data-constellation')));
      });
    }
    doc.addEventListener('pointerdown', (event) => {
      if (selected < 0) return;
      const target = event.target instanceof Element ? event.target : null;
      if (!target) return;
      if (target.closest('#module-action-portal')) return;
      const inUniverse = target.closest('#constellation-universe');
      const inSection = target.closest('#constellation');
      if (inUniverse ? !target.closest('#constellation-letter, .constellation-node') : !inSection) closeConstellation();
    });
    doc.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && selected >= 0) closeConstellation();
    });
  }

  function renderConstellation() {
    const nodes = byId('constellation-nodes');
    const lines = byId('constellation-map-lines');
    if (!nodes || !lines) return;
    const words = moments();
    nodes.innerHTML =
      words
        .map((w, i) => {
          const classes = [
            'constellation-node',
            `constellation-node--${speakerClass(w)}`,
            ...(w.custom ? ['is-custom'] : []),
            ...(i === selected ? ['is-active'] : []),
          ];
          return (
            `<button type="button" class="${classes.join(' ')}" data-constellation="${i}" style="--x:${fixed(w.x)}%;--y:${fixed(w.y)}%" ` +
            '><i aria-hidden="true"></i>' +
            `<span>${pad2(i + 1)}</span><small>${studioEscape(firstLetter(w.speaker))}</small>` +
            `<span class="visually-hidden"> · ${studioEscape(`${w.date || ''} · ${w.speaker || ''}`)}</span></button>`
          );
        })
        .join('') +
      '<button type="button" class="constellation-add-node" data-content-add="word" aria-label="Ajouter un mot"><span aria-hidden="true">＋</span><small>Ajouter</small></button>';
    const edges = words.map((w, i) => {
      const next = words[(i + 1) % words.length];
      return `<line class="constellation-edge" x1="${fixed(w.x)}" y1="${fixed(w.y)}" x2="${fixed(next.x)}" y2="${fixed(next.y)}"></line>`;
    });
    const spokes = words.map(
      (w) => `<line class="constellation-spoke is-${speakerClass(w)}" x1="50" y1="50" x2="${fixed(w.x)}" y2="${fixed(w.y)}"></line>`,
    );
    lines.innerHTML = edges.join('') + spokes.join('');
    if (selected >= words.length) closeConstellation();
    bindOnce();
  }

  return { renderConstellation, constellationMoments: moments, openConstellationMoment, closeConstellation };
}
