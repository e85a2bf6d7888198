// Which section the navigation marks while scrolling, the header's labels, the tab bar's centring
// and the reading progress.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  NAV_ITEMS,
  centredScrollLeft,
  currentSection,
  isRail,
  mainTargets,
  markerDepth,
  progressScale,
  sectionLabel,
} from '../../web/js/lib/shell/nav-rules.js';

// Section tops of a page laid out like ours (the sections without an entry sit in between).
const PAGE = { velune: 0, histoire: 1400, calendrier: 4200, ensemble: 5600, livres: 6900, envies: 8100, 'livre-nous': 9300 };
const topIn = (page) => (id) => (id in page ? page[id] : null);

describe('current section', () => {
  const cases = [
    ['top of the page', 0, 'velune'],
    ['marker just short of the story', 1399, 'velune'],
    ['marker exactly on the story top', 1400, 'histoire'],
    ['constellation and little things (no entry of their own)', 3000, 'histoire'],
    ['calendar', 4300, 'calendrier'],
    ['far below the last section', 50000, 'livre-nous'],
  ];
  for (const [name, marker, want] of cases) {
    it(name, () => assert.equal(currentSection(topIn(PAGE), marker), want));
  }

  it('skips sections missing from the page and keeps the first entry when none has passed', () => {
    const { calendrier, ...withoutCalendar } = PAGE;
    assert.equal(currentSection(topIn(withoutCalendar), calendrier + 10), 'histoire');
    assert.equal(
      currentSection(() => null, 99999),
      'velune',
    );
    assert.equal(currentSection(topIn({ histoire: 500 }), 100), 'velune');
    assert.equal(currentSection(topIn({ ...PAGE, histoire: Number.NaN }), 2000), 'velune');
  });

  it('puts the marker at a third of the viewport, never deeper than 290 px', () => {
    const cases = [
      [600, 204],
      [844, 286.96],
      [852, 289.68],
      [900, 290],
      [2000, 290],
    ];
    for (const [vh, want] of cases) assert.ok(Math.abs(markerDepth(vh) - want) < 1e-9, `${vh}: ${markerDepth(vh)}`);
  });
});

describe('labels', () => {
  it('gives the dock its seven entries in order and the header its longer names', () => {
    assert.deepEqual(mainTargets, ['velune', 'histoire', 'calendrier', 'ensemble', 'livres', 'envies', 'livre-nous']);
    assert.deepEqual(
      NAV_ITEMS.map((item) => [item.glyph, item.dock, sectionLabel(item.id)]),
      [
        ['⌂', 'Velune', 'Velune'],
        ['❦', 'Histoire', 'Notre histoire'],
        ['◌', 'Dates', 'Calendrier'],
        ['✦', 'Idées', 'À deux'],
        ['▥', 'Lectures', 'Lectures'],
        ['♡', 'Envies', 'Envies'],
        ['❧', 'Livre', 'Zuvez az Erez'],
      ],
    );
  });

  it('names anything outside the list "Velune", including names every object has', () => {
    for (const id of ['constellation', 'petits-riens', '', 'toString', '__proto__', undefined]) assert.equal(sectionLabel(id), 'Velune', String(id));
  });
});

describe('tab bar and progress', () => {
  it('centres a link in the bar and never scrolls before its start', () => {
    const cases = [
      [368, 56, 390, 201], // the seventh item of a 390 px bar
      [8, 56, 390, 0],
      [200, 60, 200, 130],
      [100, 300, 200, 150], // wider than the bar: its middle in the bar's middle
    ];
    for (const [left, width, inner, want] of cases) assert.equal(centredScrollLeft(left, width, inner), want, `${left}/${width}/${inner}`);
  });

  it('fills the bar from empty at the top to full at the bottom', () => {
    const cases = [
      [0, 5000, 800, 0],
      [2100, 5000, 800, 0.5],
      [4200, 5000, 800, 1],
      [4300, 5000, 800, 1], // overscroll
      [-40, 5000, 800, 0], // rubber band at the top
      [0, 800, 800, 0], // nothing to scroll
      [10, 600, 800, 0], // page shorter than the viewport
    ];
    for (const [y, height, vh, want] of cases) assert.equal(progressScale(y, height, vh), want, `${y}/${height}/${vh}`);
  });

  it('turns the bar into the rail from 1100 px', () => {
    assert.deepEqual([1099, 1100, 1280, 390].map(isRail), [false, true, true, false]);
  });
});
