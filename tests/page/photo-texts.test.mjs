// What the photo views write: sizes, dates, labels with their plurals, uses of a photo, and the
// selections of the editor and the picker.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as t from '../../web/js/lib/photos/texts.js';
import * as s from '../../web/js/lib/photos/selection.js';
import { MAX_FILE_BYTES, addedText, captureTime, checkFile, preparingText, scaledSize } from '../../web/js/lib/photos/rules.js';

describe('photo texts', () => {
  it('writes sizes in o, Ko and Mo', () => {
    const table = [
      [0, '0 o'],
      [1023, '1023 o'],
      [1024, '1 Ko'],
      [1536, '2 Ko'],
      [1048575, '1024 Ko'],
      [1048576, '1.0 Mo'],
      [1572864, '1.5 Mo'],
      [41943040, '40.0 Mo'],
    ];
    for (const [bytes, want] of table) assert.equal(t.formatSize(bytes), want, String(bytes));
  });

  it('writes dates the French way in a given zone, and nothing for unreadable ones', () => {
    const zone = { timeZone: 'Europe/Paris' };
    assert.equal(t.formatDate('2026-04-05T10:00:00.000Z', zone), '5 avr. 2026');
    assert.equal(t.formatDate('2026-04-30T23:30:00.000Z', zone), '1 mai 2026');
    for (const bad of ['', null, undefined, 'pas une date']) assert.equal(t.formatDate(bad, zone), '');
    const photo = { capturedAt: '', createdAt: Date.parse('2026-01-09T12:00:00Z'), width: 640, height: 480, exifStripped: true };
    assert.equal(t.cardCaption(photo, zone), '9 janv. 2026');
    assert.equal(t.cardCaption({ ...photo, capturedAt: '2025-12-24T18:00:00Z' }, zone), '24 déc. 2025');
    assert.equal(t.cardCaption({ ...photo, caption: 'Au phare' }, zone), 'Au phare');
    assert.equal(t.cardCaption({}, zone), 'Notre photo');
    assert.equal(t.infoLine(photo, zone), '9 janv. 2026 · 640 × 480 · GPS/EXIF retirés');
    assert.equal(t.infoLine({ width: 10 }, zone), '10 × ?');
  });

  it('counts with the right plurals', () => {
    assert.deepEqual([0, 1, 2].map(t.countText), ['0 photo', '1 photo', '2 photos']);
    assert.deepEqual([0, 1, 3].map(t.usesText), ['Pas encore utilisée', '1 utilisation', '3 utilisations']);
    assert.deepEqual([1, 3].map(preparingText), ['Préparation de 1 photo…', 'Préparation de 3 photos…']);
    assert.deepEqual([0, 1, 2].map(addedText), ['Aucune photo ajoutée.', '1 photo ajoutée.', '2 photos ajoutées.']);
    assert.deepEqual([1, 2].map(t.pickerLimitText), ['Maximum 1 photo ici.', 'Maximum 2 photos ici.']);
    assert.deepEqual([0, 2].map(t.pickerDoneText), ['Choisir', 'Choisir (2)']);
    assert.equal(t.deleteQuestion(0), 'Appuie encore pour supprimer cette photo du Velune.');
    assert.equal(t.deleteQuestion(1), 'Cette photo est utilisée dans 1 endroit. La supprimer la retirera aussi de ces contenus.');
    assert.equal(t.deleteQuestion(2), 'Cette photo est utilisée dans 2 endroits. La supprimer la retirera aussi de ces contenus.');
    assert.equal(t.cleanCaption(`  ${'é'.repeat(200)}  `), 'é'.repeat(140));
  });

  it('finds every use of a photo in the stored record, labelled by list', () => {
    const record = {
      storyItems: [
        { title: 'Le quai', photoIds: ['p'] },
        { title: 'Autre', photoIds: ['q'] },
      ],
      wordSets: [{ category: 'NOTRE MOT', photoIds: ['p'] }],
      calendar: [{ date: '2026-03-07', photoIds: ['p'] }],
      giftSets: [{ photoIds: ['p', 'q'] }],
      ideas: 'not a list',
    };
    assert.deepEqual(t.usesOf(record, 'p').map(t.useLine), ['Histoire · Le quai', 'Mots · NOTRE MOT', 'Calendrier · 2026-03-07', 'Envies · Envies']);
    assert.deepEqual(t.usesOf(null, 'p'), []);
  });
});

describe('photo preparation rules', () => {
  it('takes images up to exactly 40 MiB', () => {
    const table = [
      [{ type: 'image/jpeg', size: MAX_FILE_BYTES }, null],
      [{ type: 'image/jpeg', size: MAX_FILE_BYTES + 1 }, 'Cette photo dépasse 40 Mo.'],
      [{ type: 'text/plain', size: 10 }, 'Choisis une image.'],
      [{ type: '', size: 0 }, 'Choisis une image.'],
      [{ type: 'image/png', size: 0 }, null],
      [null, 'Choisis une image.'],
    ];
    for (const [file, want] of table) {
      if (want === null) assert.doesNotThrow(() => checkFile(file));
      else assert.throws(() => checkFile(file), { message: want }, JSON.stringify(file));
    }
  });

  it('scales down to the longest side, never up, at least one pixel', () => {
    const table = [
      [4000, 3000, 2560, 2560, 1920],
      [4000, 3000, 640, 640, 480],
      [500, 300, 2560, 500, 300],
      [3000, 4000, 640, 480, 640],
      [12000, 9000, 2560, 2560, 1920],
      [10000, 1, 640, 640, 1],
    ];
    for (const [w, h, longest, ww, wh] of table) assert.deepEqual(scaledSize(w, h, longest), { width: ww, height: wh }, `${w}×${h}/${longest}`);
  });

  it('dates a photo by its file, or leaves it empty', () => {
    assert.equal(captureTime({ lastModified: Date.parse('2026-02-14T09:30:00Z') }), '2026-02-14T09:30:00.000Z');
    for (const f of [{}, { lastModified: 0 }, { lastModified: NaN }, null]) assert.equal(captureTime(f), '');
  });
});

describe('photo selections', () => {
  it('ticks within the limit and refuses past it', () => {
    assert.deepEqual(s.toggle(['a'], 'b', 1), { selection: ['a'], refused: true });
    assert.deepEqual(s.toggle(['a'], 'a', 1), { selection: [], refused: false });
    assert.deepEqual(s.toggle(['a'], 'b', 2), { selection: ['a', 'b'], refused: false });
    assert.deepEqual(s.capped(['a', 'a', '', 'b', 'c'], 2), ['a', 'b']);
    assert.deepEqual(s.withImported([], ['n1', 'n2'], 1), ['n1']);
    assert.deepEqual(s.withImported(['a'], ['n1', 'n2'], 2), ['a', 'n1']);
  });

  it('lets "Parcourir" import the room left, or the whole limit when full', () => {
    assert.equal(s.filesToImport(['a'], 2), 1);
    assert.equal(s.filesToImport(['a', 'b'], 2), 2);
    assert.equal(s.filesToImport([], 1), 1);
    assert.deepEqual(s.attach(['a'], ['n1', 'n2', 'n3'], 2), ['a', 'n1']);
    assert.deepEqual(s.attach(['a', 'b'], ['n1', 'n2'], 2), ['a', 'b']);
  });
});
