import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { stepIndex } from '../../web/js/lib/shell/story-index.js';

describe('story arrows', () => {
  const cases = [
    [0, -1, 6, 5],
    [5, 1, 6, 0],
    [2, 1, 6, 3],
    [0, 1, 1, 0],
    [7, 1, 3, 2], // an index left over from a longer list still lands inside
    [0, 1, 0, null],
  ];
  for (const [current, step, count, want] of cases) {
    it(`${current} ${step > 0 ? '→' : '←'} of ${count} gives ${want}`, () => assert.equal(stepIndex(current, step, count), want));
  }
});
