import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { studioEscape, studioSafeHref, studioSafeImage } from '../../web/js/lib/store/text.js';
import { studioFrenchDate, studioTodayIso } from '../../web/js/lib/store/dates.js';

describe('studioEscape', () => {
  it('escapes the five markup characters, ampersand first', () => {
    assert.equal(studioEscape(`<script>alert("x")</script>`), '&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;');
    assert.equal(studioEscape(`l'amour & "toi"`), 'l&#039;amour &amp; &quot;toi&quot;');
    assert.equal(studioEscape('&lt;'), '&amp;lt;');
    assert.equal(studioEscape(undefined), '');
    assert.equal(studioEscape(null), '');
    assert.equal(studioEscape(0), '0');
  });
});

describe('link rule', () => {
  const cases = [
    ['https://www.cultura.com/livre', 'https://www.cultura.com/livre'],
    ['  HTTP://exemple.fr/a  ', 'HTTP://exemple.fr/a'],
    ['javascript:alert(1)', ''],
    [' javascript:alert(1)', ''],
    ['mailto:quenda@exemple.fr', ''],
    ['/relative/link', ''],
    ['//evil.example/x', ''],
    ['data:text/html,<b>x</b>', ''],
    ['', ''],
    [null, ''],
  ];
  for (const [input, want] of cases) {
    it(`${JSON.stringify(input)} → ${JSON.stringify(want)}`, () => assert.equal(studioSafeHref(input), want));
  }
});

describe('picture rule', () => {
  const cases = [
    ['assets/images/painting-hero.webp', 'assets/images/painting-hero.webp'],
    ['assets/images/photo_1.v2-final.jpg', 'assets/images/photo_1.v2-final.jpg'],
    ['assets/images/sub/painting.webp', ''],
    ['assets/images/../index.html', ''],
    ['assets/images/', ''],
    ['/assets/images/painting-hero.webp', ''],
    ['data:image/webp;base64,AAAA', 'data:image/webp;base64,AAAA'],
    ['DATA:IMAGE/png;base64,AAAA', 'DATA:IMAGE/png;base64,AAAA'],
    ['data:text/html;base64,PHNjcmlwdD4=', ''],
    ['https://covers.openlibrary.org/b/isbn/1-L.jpg', 'https://covers.openlibrary.org/b/isbn/1-L.jpg'],
    ['javascript:alert(1)', ''],
    ['file:///etc/passwd', ''],
    ['assets/images/a"onerror="x.webp', ''],
    [undefined, ''],
  ];
  for (const [input, want] of cases) {
    it(`${JSON.stringify(input)} → ${JSON.stringify(want)}`, () => assert.equal(studioSafeImage(input), want));
  }
});

describe('French dates', () => {
  const cases = [
    ['2026-05-01', '1 mai 2026'],
    ['2023-02-11', '11 février 2023'],
    ['2024-08-31', '31 août 2024'],
    ['2025-12-01', '1 décembre 2025'],
    ['', ''],
    [null, ''],
    ['bientôt', 'bientôt'],
    ['2026-13-40', '2026-13-40'],
  ];
  for (const [input, want] of cases) {
    it(`${JSON.stringify(input)} → ${JSON.stringify(want)}`, () => assert.equal(studioFrenchDate(input), want));
  }

  it('gives today as a padded local date', () => {
    assert.equal(studioTodayIso(new Date(2026, 0, 5, 23, 59)), '2026-01-05');
    assert.equal(studioTodayIso(new Date(2026, 10, 17, 0, 1)), '2026-11-17');
  });
});
