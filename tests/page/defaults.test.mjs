import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buildContent, deepFreeze } from '../../web/js/lib/data/content.js';
import {
  STORY_THEMES,
  defaultBookSets,
  defaultBookTextSets,
  defaultGiftSets,
  defaultIdeas,
  defaultStoryItems,
  defaultWordSets,
} from '../../web/js/lib/store/defaults.js';

const data = buildContent({ buildDate: '2026-12-15', access: {} });

describe('default items', () => {
  it('gives positional ids, builtIn and no times to every default list', () => {
    const lists = {
      story: defaultStoryItems(data),
      word: defaultWordSets(data),
      booktext: defaultBookTextSets(data),
      idea: defaultIdeas(data),
      gift: defaultGiftSets(data),
      book: defaultBookSets(data),
    };
    for (const [prefix, items] of Object.entries(lists)) {
      items.forEach((item, i) => {
        assert.equal(item.id, `${prefix}-default-${i}`);
        assert.equal(item.builtIn, true);
        for (const key of ['createdAt', 'updatedAt', 'createdBy', 'updatedBy']) assert.equal(key in item, false);
      });
    }
  });

  it('fills story fields from the entry or the theme of its position', () => {
    const items = defaultStoryItems({ story: [{}, {}, { title: 'T', image: 'assets/images/x.webp', theme: 'promise' }, {}, {}, {}, {}] });
    assert.deepEqual(items[0], {
      id: 'story-default-0',
      date: '',
      isoDate: '',
      eyebrow: 'NOTRE HISTOIRE',
      title: 'Un souvenir',
      text: '',
      image: STORY_THEMES[0].painting,
      backdrop: STORY_THEMES[0].painting,
      theme: 'letters',
      builtIn: true,
    });
    assert.equal(items[2].image, 'assets/images/x.webp');
    assert.equal(items[2].backdrop, STORY_THEMES[2].painting);
    assert.equal(items[2].theme, 'promise');
    assert.equal(items[6].theme, 'letters', 'themes cycle every six entries');
  });

  it('copies word and letter entries key by key', () => {
    const words = defaultWordSets({ constellationMoments: [{ text: 'a', x: 12, mood: 'gardé' }] });
    assert.deepEqual(words[0], { text: 'a', x: 12, mood: 'gardé', id: 'word-default-0', builtIn: true });
    const built = defaultBookTextSets(data);
    assert.equal(built[3].text, data.longLetters[3].text);
    assert.equal(built[3].type, data.longLetters[3].type);
  });

  it('maps wishes and books to gifts and readings', () => {
    const gifts = defaultGiftSets({ lingerie: [{ detail: 'd', links: 'pas une liste' }] });
    assert.deepEqual(gifts[0], {
      id: 'gift-default-0',
      title: 'Envie 1',
      category: 'Ensemble',
      detail: 'd',
      image: '',
      secondImage: '',
      links: [],
      builtIn: true,
    });
    const books = defaultBookSets({
      books: [
        { title: 'A', cover: 'https://c/1.jpg', cultura: 'https://cu/1' },
        { image: 'https://i/2.jpg', amazon: 'https://am/2' },
      ],
    });
    assert.deepEqual(books[0].links, [{ label: 'Cultura', url: 'https://cu/1' }]);
    assert.equal(books[0].image, 'https://c/1.jpg');
    assert.equal(books[1].title, 'Livre 2');
    assert.equal(books[1].image, 'https://i/2.jpg');
    assert.deepEqual(books[1].links, [{ label: 'Amazon', url: 'https://am/2' }]);
    assert.equal(defaultBookSets(data)[0].links.length, 2);
  });

  it('gives fresh objects on every call, never the frozen built-in ones', () => {
    const frozen = deepFreeze(buildContent({ buildDate: '2026-12-15', access: {} }));
    const gift = defaultGiftSets(frozen)[0];
    gift.links.push({ label: 'Nouveau', url: 'https://exemple.fr' });
    gift.links[0].label = 'Modifié';
    assert.equal(frozen.lingerie[0].links.length, 2);
    const word = defaultWordSets(frozen)[0];
    word.text = 'modifié';
    assert.notEqual(frozen.constellationMoments[0].text, 'modifié');
    const a = defaultIdeas(data);
    a[0].title = 'modifié';
    assert.notEqual(defaultIdeas(data)[0].title, 'modifié');
    assert.equal(defaultIdeas({ ideas: [{}] })[0].tone, 'letter');
    assert.equal(defaultIdeas({ ideas: [{}] })[0].icon, '✦');
  });
});
