// The item an editor form saves: base fields, the kind's own fields rebuilt from the form, links
// and pictures through their rules. DOM-free; throws with the user's message.
import { STORY_THEMES } from '../store/defaults.js';
import { studioFrenchDate } from '../store/dates.js';
import { studioSafeHref, studioSafeImage } from '../store/text.js';
import { buildCalendarFields } from './calendar-item.js';

export const MAX_PHOTOS = 8;

const text = (v) => (v == null ? '' : String(v).trim());
const or = (v, fallback) => text(v) || fallback;

export function themePainting(theme) {
  const found = STORY_THEMES.find((t) => t.theme === theme);
  return found ? found.painting : 'assets/images/painting-story.webp';
}

function links(pairs) {
  return pairs.map(([label, url]) => ({ label: text(label), url: studioSafeHref(url) })).filter((link) => link.url);
}

function kindFields(kind, v, edited) {
  const builtIn = edited ? Boolean(edited.builtIn) : false;
  switch (kind) {
    case 'story': {
      const theme = text(v.theme) || 'letters';
      const painting = themePainting(theme);
      return {
        builtIn,
        date: text(v.date),
        eyebrow: or(v.eyebrow, 'NOTRE HISTOIRE'),
        title: or(v.title, 'Un souvenir'),
        text: text(v.text),
        theme,
        image: studioSafeImage(edited && edited.image) || painting,
        backdrop: studioSafeImage(edited && edited.backdrop) || painting,
      };
    }
    case 'word': {
      const item = { builtIn };
      if (edited && edited.x !== undefined) item.x = edited.x;
      if (edited && edited.y !== undefined) item.y = edited.y;
      return Object.assign(item, {
        speaker: text(v.speaker),
        isoDate: text(v.date),
        date: studioFrenchDate(text(v.date)),
        time: text(v.time),
        category: or(v.category, 'NOTRE MOT'),
        text: text(v.text),
      });
    }
    case 'bookText':
      return {
        builtIn,
        speaker: text(v.speaker),
        isoDate: text(v.date),
        date: studioFrenchDate(text(v.date)),
        time: text(v.time),
        title: text(v.title),
        type: (edited && edited.type) || 'Ajout personnel',
        text: text(v.text),
      };
    case 'calendar':
      return buildCalendarFields(v);
    case 'book':
      return {
        builtIn,
        title: text(v.title),
        author: text(v.author),
        image: studioSafeImage(edited && edited.image),
        links: links([
          [v.bookLink1Label, v.bookLink1Url],
          [v.bookLink2Label, v.bookLink2Url],
        ]),
      };
    case 'gift':
      return {
        builtIn,
        title: text(v.title),
        category: or(v.category, 'Envie'),
        image: studioSafeImage(edited && edited.image),
        secondImage: studioSafeImage(edited && edited.secondImage),
        detail: text(v.detail),
        links: links([
          [v.link1Label, v.link1Url],
          [v.link2Label, v.link2Url],
        ]),
      };
    case 'idea':
      return {
        builtIn,
        icon: or(v.icon, '✦'),
        title: or(v.title, 'Idée'),
        text: text(v.text),
        rhythm: or(v.rhythm, 'Quand on en a envie'),
        tone: (edited && edited.tone) || 'custom',
      };
    default:
      throw new Error("Impossible d'enregistrer ce contenu.");
  }
}

// `ctx`: { now, profile, newId(), photos: list of ids or undefined }.
export function buildItem(kind, values, edited, ctx) {
  const item = {
    id: edited ? edited.id : ctx.newId(),
    createdAt: edited && edited.createdAt ? edited.createdAt : ctx.now,
    updatedAt: ctx.now,
    createdBy: edited && edited.createdBy ? edited.createdBy : ctx.profile,
    updatedBy: ctx.profile,
    ...kindFields(kind, values, edited),
  };
  if (Array.isArray(ctx.photos)) item.photoIds = ctx.photos.slice(0, MAX_PHOTOS);
  else if (edited && Array.isArray(edited.photoIds) && edited.photoIds.length) item.photoIds = edited.photoIds.slice();
  return item;
}
