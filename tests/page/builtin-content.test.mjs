import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { buildContent } from '../../web/js/lib/data/content.js';
import { studioSafeHref, studioSafeImage } from '../../web/js/lib/store/text.js';

const BUILD = '2026-12-15';
const data = buildContent({ buildDate: BUILD, access: { kdf: 'PBKDF2-SHA256', iterations: 1, salt: 'c2Vs', hash: 'aGFzaA', hint: 'Un indice.' } });

const ISO = /^\d{4}-\d{2}-\d{2}$/;
const CLOCK = /^\d{2}:\d{2}$/;
const DISPLAY = /^\d{1,2}( (et|au) \d{1,2})? (janvier|février|mars|avril|mai|juin|juillet|août|septembre|octobre|novembre|décembre) \d{4}$/;
const weekday = (iso) => new Date(`${iso}T12:00:00Z`).getUTCDay();
const count = (list, speaker) => list.filter((e) => e.speaker === speaker).length;

describe('built-in content', () => {
  it('has every top-level key, in order, with the hint and no password', () => {
    assert.deepEqual(Object.keys(data), [
      'access',
      'dates',
      'story',
      'constellationMoments',
      'visits',
      'workSchedule',
      'school',
      'custody',
      'longLetters',
      'ideas',
      'books',
      'lingerie',
      'sky',
      'wording',
    ]);
    assert.equal('password' in data.access, false);
    assert.equal(data.access.hint, 'Un indice.');
    assert.equal(buildContent({ buildDate: BUILD, access: {} }).access.hint, '', 'no hint of its own');
    assert.equal(data.dates.coupleAnniversary.month, Number(data.dates.union.slice(5, 7)));
    assert.equal(data.dates.coupleAnniversary.day, Number(data.dates.union.slice(8, 10)));
  });

  it('tells six stories with local paintings', () => {
    assert.equal(data.story.length, 6);
    for (const s of data.story) {
      assert.match(s.date, DISPLAY);
      assert.equal(s.eyebrow, s.eyebrow.toUpperCase());
      assert.ok(s.title && s.text.length > 80);
      assert.match(s.image, /^assets\/images\/painting-[a-z-]+\.webp$/);
    }
  });

  it('spreads fourteen words, seven each, on a loose ring', () => {
    const words = data.constellationMoments;
    assert.equal(words.length, 14);
    assert.equal(count(words, 'Tavrin'), 7);
    assert.equal(count(words, 'Quenda'), 7);
    for (const w of words) {
      assert.match(w.date, DISPLAY);
      assert.match(w.time, CLOCK);
      assert.ok(w.category.length <= 20 && w.category === w.category.toUpperCase(), w.category);
      assert.ok(w.text.length <= 250, w.text);
      assert.ok(w.x >= 10 && w.x <= 88 && w.y >= 10 && w.y <= 89, `${w.x},${w.y}`);
    }
  });

  it('holds twelve letters of 400 to 3000 characters, six each', () => {
    const letters = data.longLetters;
    assert.equal(letters.length, 12);
    assert.equal(count(letters, 'Tavrin'), 6);
    assert.equal(count(letters, 'Quenda'), 6);
    for (const l of letters) {
      assert.ok(l.text.length >= 400 && l.text.length <= 3000, `${l.title}: ${l.text.length}`);
      assert.ok(l.title.length <= 29, l.title);
      assert.match(l.time, /^\d{1,2}:\d{2}$/);
      assert.match(l.date, DISPLAY);
      assert.match(l.type, /\p{Extended_Pictographic}\uFE0F?$/u);
      assert.match(l.text, /\n\n/);
    }
    assert.ok(
      letters.some((l) => /^\d:\d{2}$/.test(l.time)),
      'some hours are not padded',
    );
  });

  it('plans thirteen reunions around the build date', () => {
    const visits = data.visits;
    assert.equal(visits.length, 13);
    assert.equal(visits.filter((v) => v.start === v.end).length, 2);
    assert.ok(
      visits.some((v) => v.end < BUILD),
      'some are behind',
    );
    assert.ok(
      visits.some((v) => v.start > BUILD),
      'some are ahead',
    );
    for (const [i, v] of visits.entries()) {
      assert.match(v.start, ISO);
      assert.ok(v.start <= v.end);
      assert.ok(['tavrin_to_quenda', 'quenda_to_tavrin'].includes(v.direction));
      if (i > 0) assert.ok(visits[i - 1].end < v.start, 'in order, never overlapping');
    }
  });

  it('lists twenty day shifts outside the reunions', () => {
    const shifts = data.workSchedule;
    assert.equal(shifts.length, 20);
    assert.equal(new Set(shifts.map((s) => s.role)).size, 1);
    for (const s of shifts) {
      assert.match(s.date, ISO);
      assert.ok(s.start >= '06:30' && s.end <= '23:00' && s.start < s.end, `${s.start}-${s.end}`);
      assert.ok(!data.visits.some((v) => v.start <= s.date && s.date <= v.end), s.date);
    }
    assert.equal(new Set(shifts.map((s) => s.date)).size, 20);
  });

  it('gives one school year for zones B and C', () => {
    for (const zone of [data.school.zoneB, data.school.zoneC]) {
      assert.deepEqual(
        zone.map((p) => p.name),
        ['Toussaint', 'Noël', 'Hiver', 'Printemps', 'Été'],
      );
      for (const [i, p] of zone.entries()) {
        assert.ok(p.start < p.end);
        if (i > 0) assert.ok(zone[i - 1].end < p.start);
      }
    }
    assert.equal(data.school.zoneB[0].start, '2026-10-17');
    assert.equal(data.school.zoneB[1].start, '2026-12-19');
    assert.equal(data.school.zoneB[4].end, '2027-08-31');
    assert.notEqual(data.school.zoneB[2].start, data.school.zoneC[2].start, 'winter holidays are staggered');
    const { school } = buildContent({ buildDate: '2027-03-01', access: {} });
    assert.equal(school.zoneC[0].start.slice(0, 4), '2026', 'spring builds keep the running school year');
  });

  it('anchors the custody rule on Fridays at 19:30', () => {
    const c = data.custody;
    for (const anchor of [c.normalAnchor, c.summerAnchor]) {
      assert.match(anchor, /^\d{4}-\d{2}-\d{2}T19:30:00$/);
      assert.equal(weekday(anchor.slice(0, 10)), 5);
    }
    assert.deepEqual([c.normalDurationDays, c.normalCycleDays, c.summerDurationDays, c.summerCycleDays], [7, 14, 14, 28]);
    assert.deepEqual(c.summerMonths, [6, 7]);
  });

  it('keeps every link and picture within the rules', () => {
    assert.deepEqual(
      data.ideas.map((i) => i.tone),
      ['letter', 'travel', 'game', 'movie', 'bivouac', 'book'],
    );
    assert.equal(data.books.length, 3);
    assert.equal(data.lingerie.length, 4);
    assert.equal(data.lingerie.filter((w) => w.secondImage).length, 1);
    const links = [
      ...data.books.flatMap((b) => [b.cultura, b.amazon]),
      ...data.lingerie.flatMap((w) => w.links.map((l) => l.url)),
      data.sky.android,
      data.sky.apple,
    ];
    for (const url of links) assert.ok(url.startsWith('https://') && studioSafeHref(url) === url, url);
    const pictures = [...data.books.map((b) => b.cover), ...data.lingerie.flatMap((w) => [w.image, w.secondImage].filter(Boolean)), data.sky.image];
    // Every built-in picture is one of ours, in the served tree: nothing is fetched from outside.
    for (const url of pictures) {
      assert.match(url, /^assets\/images\/[a-z-]+\.webp$/);
      assert.equal(studioSafeImage(url), url);
      assert.ok(fs.existsSync(new URL(`../../web/images/${url.slice('assets/images/'.length)}`, import.meta.url)), url);
    }
    for (const w of data.lingerie) assert.equal(w.links.length, 2);
  });

  it('brings the couple’s wording for the gate, the eight dividers and the footer', () => {
    assert.match(data.wording.welcome, /Tavrin/);
    assert.match(data.wording.welcome, /Quenda/);
    assert.deepEqual(Object.keys(data.wording.dividers), [
      'divider-stars',
      'constellation-divider',
      'divider-train',
      'divider-fireflies',
      'divider-heartline',
      'divider-page',
      'divider-ribbon',
      'archive-book-divider',
    ]);
    assert.ok(data.wording.footerMessage.length > 20);
  });
});
