// Star positions, the readings' count in words, the reader's paragraphs and the action menu's
// place next to its toggle.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { STAR_GAP, bookCountWords, constellationMoments, spiralPoint, splitParagraphs } from '../../web/js/lib/sections/view-rules.js';
import { buildContent } from '../../web/js/lib/data/content.js';
import { menuPlacement } from '../../web/js/lib/sections/menu-placement.js';
import { moduleActionMenu } from '../../web/js/lib/sections/action-menu.js';

describe('star positions', () => {
  it('keep stored places and spiral the others by their index among all words', () => {
    const words = Array.from({ length: 15 }, (_, i) =>
      i < 14 ? { id: `w${i}`, x: 10 + i, y: 20, builtIn: true } : { id: 'new', speaker: 'Quenda' },
    );
    const moments = constellationMoments(words);
    assert.deepEqual([moments[3].x, moments[3].y], [13, 20]);
    const a = ((-84 + 137.508 * 14) * Math.PI) / 180;
    const want = { x: Math.min(93, Math.max(7, 50 + Math.cos(a) * 42)), y: Math.min(92, Math.max(8, 50 + Math.sin(a) * 42 * 0.86)) };
    assert.ok(Math.abs(moments[14].x - want.x) < 1e-9 && Math.abs(moments[14].y - want.y) < 1e-9);
    assert.equal(moments[14].category, 'NOTRE MOT');
    assert.equal(moments[14].custom, true);
    assert.equal(moments[0].custom, false);
  });

  it('never put a new word on a star already there, the same way on every device', () => {
    // The built-in sky: the spiral's turn 14 falls on star 06.
    const sky = buildContent({ buildDate: '2026-03-10', access: {} }).constellationMoments;
    for (const added of [1, 6]) {
      const words = [...sky, ...Array.from({ length: added }, (_, i) => ({ id: `n${i}` }))];
      const moments = constellationMoments(words);
      assert.deepEqual(
        moments.slice(0, sky.length).map((m) => [m.x, m.y]),
        sky.map((w) => [w.x, w.y]),
        'stored places stay',
      );
      for (let i = sky.length; i < moments.length; i += 1) {
        for (let j = 0; j < moments.length; j += 1) {
          if (j === i) continue;
          const gap = Math.hypot(moments[i].x - moments[j].x, moments[i].y - moments[j].y);
          assert.ok(gap >= STAR_GAP, `${added} added: word ${i + 1} is ${gap.toFixed(1)} from star ${j + 1}`);
        }
      }
      assert.deepEqual(constellationMoments(words), moments);
    }
  });

  it('use radius 42 on even and 35 on odd indexes, inside the map', () => {
    const odd = spiralPoint(1);
    const a = ((-84 + 137.508) * Math.PI) / 180;
    assert.ok(Math.abs(odd.x - (50 + Math.cos(a) * 35)) < 1e-9);
    for (let i = 0; i < 60; i += 1) {
      const p = constellationMoments([...Array(i).fill({}), { x: 'n', y: null }])[i];
      assert.ok(p.x >= 7 && p.x <= 93 && p.y >= 8 && p.y <= 92, `index ${i}`);
    }
    const up = spiralPoint(0);
    assert.ok(Math.abs(up.y - (50 + Math.sin((-84 * Math.PI) / 180) * 42 * 0.86)) < 1e-9);
  });
});

describe('bookCountWords', () => {
  for (const [n, want] of [
    [0, 'Aucun livre'],
    [1, 'Un livre'],
    [3, 'Trois livres'],
    [12, 'Douze livres'],
    [13, '13 livres'],
    [40, '40 livres'],
  ]) {
    it(`${n}`, () => assert.equal(bookCountWords(n), want));
  }
});

describe('reader paragraphs', () => {
  it('split at runs of two or more line feeds and keep single ones inside', () => {
    assert.deepEqual(splitParagraphs('Un\ndeux\n\n\n\nTrois'), ['Un\ndeux', 'Trois']);
    assert.deepEqual(splitParagraphs('A\r\n\r\nB\n\nC'), ['A', 'B', 'C']);
    assert.deepEqual(splitParagraphs('\n\nSeul\n\n'), ['Seul']);
    assert.deepEqual(splitParagraphs(undefined), []);
  });
});

describe('action menu', () => {
  const win = { width: 390, height: 800 };
  it('opens under its toggle, right-aligned, and flips above near the bottom edge', () => {
    assert.deepEqual(menuPlacement({ top: 100, right: 300, bottom: 132 }, win), { left: 132, top: 139, width: 168 });
    assert.deepEqual(menuPlacement({ top: 740, right: 300, bottom: 772 }, win), { left: 132, top: 641, width: 168 });
    // 700 + 7 + 92 = 799 passes 790, so it flips too.
    assert.equal(menuPlacement({ top: 668, right: 300, bottom: 700 }, win).top, 569);
    assert.equal(menuPlacement({ top: 660, right: 300, bottom: 690 }, win).top, 697);
  });
  it('stays inside the window', () => {
    assert.deepEqual(menuPlacement({ top: 40, right: 60, bottom: 70 }, win), { left: 10, top: 77, width: 168 });
    assert.equal(menuPlacement({ top: 40, right: 400, bottom: 70 }, win).left, 212);
    assert.deepEqual(menuPlacement({ top: 50, right: 100, bottom: 80 }, { width: 150, height: 120 }), { left: 10, top: 10, width: 130 });
  });
  it('escapes ids and labels and swaps delete for hide on built-in calendar keys', () => {
    const html = moduleActionMenu('word', 'a"b<c', 'ce mot');
    assert.ok(html.includes('data-content-edit="word:a&quot;b&lt;c"'));
    assert.ok(html.includes('data-content-delete="word:a&quot;b&lt;c"'));
    assert.ok(html.includes('aria-label="Actions pour ce mot"'));
    const hide = moduleActionMenu('calendar', '', 'cette date', { builtinKey: 'visit-1' });
    assert.ok(!hide.includes('data-content-edit'));
    assert.ok(hide.includes('data-calendar-builtin-delete="visit-1"'));
    assert.ok(!moduleActionMenu('story', 's1', 'x', { deleteOnly: true }).includes('Modifier'));
  });
});
