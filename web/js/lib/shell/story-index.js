// Position of the story carousel, shared by the arrows and the story view.
let index = 0;

export const storyIndex = () => index;

export function setStoryIndex(value) {
  index = value;
}

// Steps with wrap-around; null when there is nothing to show.
export function stepIndex(current, step, count) {
  if (!count) return null;
  return (((current + step) % count) + count) % count;
}
