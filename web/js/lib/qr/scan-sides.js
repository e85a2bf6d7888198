// The longest sides a photo is read at, smallest first, none larger than the photo itself.
export const SCAN_SIDES = [640, 1024, 1600];

export function scanSides(width, height, sides = SCAN_SIDES) {
  const longest = Math.max(width, height);
  const fitting = sides.filter((side) => side < longest);
  return [...fitting, Math.min(longest, sides[sides.length - 1])];
}
