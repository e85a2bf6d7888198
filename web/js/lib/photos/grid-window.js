// Which rows of a long grid of cards exist in the page: those around the visible part, the rest
// stood in for by the grid's padding, so the scroll height stays the whole library's. DOM-free.

export const rowCount = (count, cols) => Math.ceil(Math.max(0, count) / Math.max(1, cols));

/*
 * `count` cards in `cols` columns; `heights(row)` the row's measured height or the estimate;
 * `gap` between rows; `top`/`bottom` the visible part in the grid's own coordinates; `ahead`
 * rows kept on each side. Answers the card range [first, end) and the two paddings.
 */
export function gridWindow({ count, cols, heights, gap, top, bottom, ahead }) {
  const rows = rowCount(count, cols);
  if (!rows) return { first: 0, end: 0, padTop: 0, padBottom: 0, firstRow: 0, lastRow: -1 };
  let y = 0;
  let firstRow = -1;
  let lastRow = 0;
  for (let r = 0; r < rows; r += 1) {
    const h = heights(r);
    if (firstRow < 0 && y + h >= top) firstRow = r;
    if (y <= bottom) lastRow = r;
    y += h + gap;
  }
  if (firstRow < 0) firstRow = rows - 1;
  return rowRange({ count, cols, heights, gap }, Math.max(0, firstRow - ahead), Math.min(rows - 1, Math.max(lastRow, firstRow) + ahead));
}

// The cards and paddings of rows [firstRow, lastRow], clamped to the grid.
export function rowRange({ count, cols, heights, gap }, firstRow, lastRow) {
  const rows = rowCount(count, cols);
  const from = Math.min(Math.max(0, firstRow), rows - 1);
  const to = Math.min(Math.max(from, lastRow), rows - 1);
  let padTop = 0;
  let padBottom = 0;
  for (let r = 0; r < from; r += 1) padTop += heights(r) + gap;
  for (let r = to + 1; r < rows; r += 1) padBottom += gap + heights(r);
  return { first: from * cols, end: Math.min(count, (to + 1) * cols), padTop, padBottom, firstRow: from, lastRow: to };
}
