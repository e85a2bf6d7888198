// The rows of a long photo grid kept in the page: which cards, and paddings that keep the grid
// exactly as tall as with every row there, so that the panel never jumps.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { gridWindow, rowRange } from '../../web/js/lib/photos/grid-window.js';

const even = () => 100;
const uneven = (r) => (r % 3 === 0 ? 130 : 100);

describe('grid window', () => {
  const cases = [
    { name: 'empty library', count: 0, top: 0, bottom: 800, ahead: 2, want: { first: 0, end: 0, padTop: 0, padBottom: 0 } },
    { name: 'fewer cards than the view', count: 10, top: 0, bottom: 250, ahead: 0, want: { first: 0, end: 10, padTop: 0, padBottom: 0 } },
    { name: 'the top of a long grid', count: 100, top: 0, bottom: 300, ahead: 1, want: { first: 0, end: 20, padTop: 0, padBottom: 16 * 110 } },
    { name: 'the middle, a row each side', count: 100, top: 1100, bottom: 1500, ahead: 1, want: { first: 45, end: 75, padTop: 990, padBottom: 550 } },
    { name: 'a row cut at the top stays', count: 100, top: 1150, bottom: 1500, ahead: 0, want: { first: 50, end: 70, padTop: 1100, padBottom: 660 } },
    { name: 'scrolled past the end', count: 98, top: 5000, bottom: 5400, ahead: 1, want: { first: 90, end: 98, padTop: 1980, padBottom: 0 } },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const got = gridWindow({ count: c.count, cols: 5, heights: even, gap: 10, top: c.top, bottom: c.bottom, ahead: c.ahead });
      assert.deepEqual({ first: got.first, end: got.end, padTop: got.padTop, padBottom: got.padBottom }, c.want);
    });
  }

  it('keeps the grid as tall as all its rows whatever rows are kept, with rows of different heights', () => {
    const geometry = { count: 203, cols: 4, heights: uneven, gap: 12 };
    const rows = 51;
    let total = -12;
    for (let r = 0; r < rows; r += 1) total += uneven(r) + 12;
    for (const [a, b] of [
      [0, 0],
      [0, 50],
      [7, 19],
      [49, 60],
      [-3, 2],
    ]) {
      const got = rowRange(geometry, a, b);
      let kept = -12;
      for (let r = got.firstRow; r <= got.lastRow; r += 1) kept += uneven(r) + 12;
      assert.equal(got.padTop + kept + got.padBottom, total, `rows ${a}–${b}`);
      assert.equal(got.first, got.firstRow * 4);
      assert.equal(got.end, Math.min(203, (got.lastRow + 1) * 4));
    }
  });
});
