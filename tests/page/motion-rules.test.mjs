// The decor's numbers: particle counts by width, the ranges of their random properties, burst
// glyphs, a section's offset from the viewport's centre, the counters' easing and the staggers.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  burstHearts,
  calDelay,
  clickHearts,
  countValue,
  counterTarget,
  floatCount,
  floatGlyph,
  indexTargets,
  magnetVars,
  mostVisible,
  normalisedOffset,
  polishParticle,
  polishParticleCount,
  polishRevealDelay,
  polishShift,
  revealDelay,
  sectionScrollVars,
  tiltVars,
  wishSparks,
} from '../../web/js/lib/motion/motion-rules.js';

const constant = (v) => () => v;
const num = (text) => Number.parseFloat(text);

describe('particles', () => {
  it('count 7/10/13 glyphs and 8/11/15 polish particles by viewport width', () => {
    const widths = [320, 699, 700, 1099, 1100, 2560];
    assert.deepEqual(widths.map(floatCount), [7, 7, 10, 10, 13, 13]);
    assert.deepEqual(widths.map(polishParticleCount), [8, 8, 11, 11, 15, 15]);
  });

  it('draw every random property inside its range, at both ends of the random source', () => {
    const ranges = {
      float: { '--x': [5, 95], '--size': [0.48, 1.03], '--duration': [18, 33], '--delay': [-22, 0], '--drift': [-34, 34], '--opacity': [0.1, 0.2] },
      polish: { '--x': [4, 96], '--size': [0.44, 0.92], '--duration': [20, 38], '--delay': [-24, 0], '--drift': [-42, 42], '--alpha': [0.08, 0.18] },
    };
    for (const r of [0, 0.999999]) {
      for (const [kind, make] of [
        ['float', floatGlyph],
        ['polish', polishParticle],
      ]) {
        const { vars } = make(4, constant(r));
        for (const [name, [lo, hi]] of Object.entries(ranges[kind])) {
          const v = num(vars[name]);
          assert.ok(v >= lo - 1e-9 && v <= hi + 1e-9, `${kind} ${name}=${vars[name]} with r=${r}`);
        }
      }
    }
  });

  it('cycle glyphs, colour classes and tones by index', () => {
    const r = constant(0.5);
    assert.deepEqual(Array.from({ length: 7 }, (_, i) => floatGlyph(i, r).glyph).join(''), '♡✦❀♡✧❦♡');
    assert.deepEqual(
      [0, 1, 2, 3].map((i) => floatGlyph(i, r).className),
      ['app53-float app53-float--0', 'app53-float app53-float--1', 'app53-float app53-float--2', 'app53-float app53-float--0'],
    );
    assert.equal(Array.from({ length: 8 }, (_, i) => polishParticle(i, r).glyph).join(''), '♡✦❀✧♡·❦♡');
    assert.deepEqual(
      [0, 1, 2, 3, 4].map((i) => polishParticle(i, r).vars['--tone']),
      ['#c9829c', '#9b89b9', '#cba36f', '#c9829c', '#c9829c'],
    );
  });
});

describe('bursts', () => {
  it('make three click hearts, five wish sparks and six burst hearts with their glyphs', () => {
    const r = constant(0.5);
    assert.equal(
      clickHearts(r)
        .map((h) => h.glyph)
        .join(''),
      '♡✦♡',
    );
    assert.equal(
      wishSparks(r)
        .map((h) => h.glyph)
        .join(''),
      '✦♡✦♡✦',
    );
    assert.equal(
      burstHearts(r)
        .map((h) => h.glyph)
        .join(''),
      '♡✦·♡✦·',
    );
    assert.deepEqual(
      burstHearts(r).map((h) => h.vars['--delay']),
      ['0ms', '18ms', '36ms', '54ms', '72ms', '90ms'],
    );
  });

  it('always send hearts, sparks and bursts upwards', () => {
    for (const r of [0, 0.999999]) {
      for (const h of clickHearts(constant(r))) assert.ok(num(h.vars['--hy']) <= -28 && num(h.vars['--hy']) >= -70);
      for (const s of wishSparks(constant(r))) assert.ok(num(s.vars['--by']) <= -35 && num(s.vars['--by']) >= -105);
      for (const b of burstHearts(constant(r))) assert.ok(num(b.vars['--dy']) <= -35 && num(b.vars['--dy']) >= -115);
    }
  });
});

describe('section offset', () => {
  const vh = 800;
  const cases = [
    ['centred', 200, 400, 0],
    ['half a viewport below', 600, 400, 0.5],
    ['far above', -5000, 400, -1],
    ['far below', 9000, 400, 1],
  ];
  for (const [name, top, height, want] of cases) {
    it(name, () => assert.equal(normalisedOffset(top, height, vh), want));
  }

  it('survives a viewport of no height', () => {
    assert.equal(normalisedOffset(0, 0, 0), 0);
    assert.equal(normalisedOffset(0.2, 0.4, 0), 0.4);
  });

  it('writes the scroll variables with their decimals, visibility never below zero', () => {
    assert.deepEqual(sectionScrollVars(-0.25), { '--section-shift': '-0.250', '--section-visible': '0.750' });
    assert.deepEqual(sectionScrollVars(1), { '--section-shift': '1.000', '--section-visible': '0.000' });
    assert.equal(polishShift(-0.5), '-9.0px');
    assert.equal(polishShift(1), '18.0px');
  });
});

describe('counters', () => {
  it('start at 0, rise without stepping back and land exactly on the target', () => {
    for (const target of [0, 1, 36, 1096, 1403]) {
      let last = -1;
      for (let p = 0; p <= 1.000001; p += 1 / 64) {
        const v = countValue(target, p);
        assert.ok(v >= last, `${target} at ${p}`);
        last = v;
      }
      assert.equal(countValue(target, 0), 0);
      assert.equal(countValue(target, 1), target);
      assert.equal(countValue(target, 1.7), target);
    }
    assert.ok(countValue(1000, 0.5) > 500, 'eases out: past half way at half time');
  });

  it('count only texts that are numbers', () => {
    const cases = [
      ['1096', 1096],
      [' 36 ', 36],
      ['0', 0],
      ['—', null],
      ['', null],
      ['12 jours', null],
      [null, null],
      ['Infinity', null],
    ];
    for (const [text, want] of cases) assert.equal(counterTarget(text), want, String(text));
  });
});

describe('staggers and pointer offsets', () => {
  it('delay calendar cells by 18 ms each up to the 21st', () => {
    assert.deepEqual([0, 3, 19, 20, 21, 41].map(calDelay), ['0ms', '54ms', '342ms', '360ms', '360ms', '360ms']);
  });

  it('delay reveal targets in groups of five and four', () => {
    assert.deepEqual([0, 4, 5, 9].map(revealDelay), ['0ms', '220ms', '0ms', '220ms']);
    assert.deepEqual([0, 3, 4].map(polishRevealDelay), ['0ms', '165ms', '0ms']);
  });

  it('rest at the centre and lean towards the pointer', () => {
    assert.deepEqual(tiltVars(0, 0), { '--rx': '0.00deg', '--ry': '0.00deg', '--tx': '0.00px', '--ty': '0.00px' });
    assert.deepEqual(tiltVars(0.5, -0.5), { '--rx': '2.00deg', '--ry': '2.50deg', '--tx': '2.00px', '--ty': '-2.00px' });
    assert.deepEqual(magnetVars(0.5, 0.5), { '--mag-x': '0.00px', '--mag-y': '0.00px' });
    assert.deepEqual(magnetVars(1, 0), { '--mag-x': '3.50px', '--mag-y': '-2.50px' });
  });
});

describe('observers', () => {
  it('take the most visible intersecting entry, or none', () => {
    const e = (name, isIntersecting, intersectionRatio) => ({ name, isIntersecting, intersectionRatio });
    assert.equal(mostVisible([e('a', true, 0.2), e('b', true, 0.55), e('c', false, 0.9)]).name, 'b');
    assert.equal(mostVisible([e('a', false, 0), e('b', false, 0.3)]), null);
    assert.equal(mostVisible([]), null);
  });

  it('index reveal targets: the first layer keeps a repeated element last index, the polish layer its first', () => {
    const [a, b, c] = ['a', 'b', 'c'];
    const groups = [
      [a, b],
      [c, a],
    ];
    assert.deepEqual(
      [...indexTargets(groups, true)],
      [
        [b, 1],
        [c, 2],
        [a, 3],
      ],
    );
    assert.deepEqual(
      [...indexTargets(groups, false)],
      [
        [a, 0],
        [b, 1],
        [c, 2],
      ],
    );
  });
});
