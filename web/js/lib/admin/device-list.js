// The devices card's list: rows from the relay, renaming, cancelling a pending invitation, the
// revocation box that takes along what the revoked device brought in, and the lasting notice of a
// device the relay has revoked.
import { el } from './dom.js';
import { RECENT_DAYS, addedLine, createListRefresh, deviceRow, invitedFrom, labelOf, proposedWith } from './devices.js';
import { END_TEXTS, memberName } from './texts.js';

export const REVOKED_NOTICE = 'Cet appareil a été retiré du Velune. Tes changements restent sur cet appareil.';
export const NEW_KEY_NOTICE = "Nouvelle clé du Velune : l'appareil retiré ne pourra rien lire de ce qui sera écrit à partir de maintenant.";
const CANCELLED_TEXT = "Les invitations en attente ont été annulées : elles portaient l'ancienne clé.";
// Devices whose public keys never reached this one got no copy of the new key.
const withoutKeyText = (labels) =>
  `${labels.map((l) => `« ${l} »`).join(', ')} ${labels.length > 1 ? 'devront être ajoutés' : 'devra être ajouté'} de nouveau pour la recevoir.`;
const errorText = (error) => (error && error.message ? error.message : String(error));

// `ui`: { $, showToast, account(), onList(devices), joinAgain() }; `deps`: { sync }.
export function createDeviceList(win, doc, ui, deps) {
  const { sync } = deps;
  const { $ } = ui;
  let devices = [];
  const refresh = createListRefresh({ visible: () => doc.visibilityState !== 'hidden', load: () => load() });

  function note(text, error = false) {
    return el(doc, 'p', { className: `velune74-devices__note${error ? ' velune74-devices__note--error' : ''}` }, text);
  }

  function item(row) {
    let end;
    if (row.end === 'revoke' || row.end === 'cancel') {
      end = el(
        doc,
        'button',
        {
          type: 'button',
          className: 'velune74-device__revoke',
          [row.end === 'revoke' ? 'data-velune74-revoke' : 'data-velune74-cancel']: row.deviceId,
        },
        END_TEXTS[row.end],
      );
    } else {
      end = el(doc, 'span', { className: `velune74-device__tag velune74-device__tag--${row.end}` }, END_TEXTS[row.end]);
    }
    const rename = row.rename
      ? el(
          doc,
          'button',
          { type: 'button', className: 'velune74-device__rename', 'data-velune74-rename': row.deviceId, 'aria-label': `Renommer ${row.label}` },
          'Renommer',
        )
      : null;
    const classes = ['velune74-device', row.current && 'is-current', row.end === 'revoked' && 'is-revoked', row.pending && 'is-pending'];
    return el(
      doc,
      'div',
      { className: classes.filter(Boolean).join(' '), 'data-device-id': row.deviceId },
      el(doc, 'span', { className: 'velune74-device__marker', 'aria-hidden': 'true' }, row.marker),
      el(
        doc,
        'div',
        { className: 'velune74-device__text' },
        el(doc, 'strong', {}, row.label),
        el(doc, 'small', {}, row.line),
        row.invitedBy ? el(doc, 'small', { className: 'velune74-device__inviter' }, row.invitedBy) : null,
      ),
      rename,
      end,
    );
  }

  function localRow(a) {
    return el(
      doc,
      'div',
      { className: 'velune74-device is-current' },
      el(doc, 'span', { className: 'velune74-device__marker', 'aria-hidden': 'true' }, '●'),
      el(
        doc,
        'div',
        { className: 'velune74-device__text' },
        el(doc, 'strong', {}, a ? a.deviceLabel || 'Appareil' : 'Cet appareil'),
        el(doc, 'small', {}, `${memberName(a && a.memberId)} · cet appareil`),
      ),
      el(doc, 'span', { className: 'velune74-device__tag' }, 'Local'),
    );
  }

  async function load() {
    const list = $('velune74-devices');
    if (!list) return;
    const a = ui.account();
    if (!a || !a.relayUrl) {
      devices = [];
      list.replaceChildren(localRow(a));
      return;
    }
    if (a.revokedAt) {
      list.replaceChildren(
        note(REVOKED_NOTICE, true),
        el(
          doc,
          'button',
          { type: 'button', id: 'velune74-join-again', className: 'manage-button manage-button--primary' },
          'Rejoindre avec une nouvelle invitation',
        ),
      );
      return;
    }
    if (!list.querySelector('.velune74-device')) list.replaceChildren(note('Recherche des appareils…'));
    try {
      devices = await sync.listDevices();
      ui.onList(devices);
      if (!devices.length) {
        list.replaceChildren(note('Aucun appareil distant.'));
        return;
      }
      list.replaceChildren(...devices.map((d) => item(deviceRow(d, ui.account(), devices))));
    } catch (error) {
      list.replaceChildren(note(errorText(error), true));
    }
  }

  // The revocation box: the device, then every device it brought in, each with its name, who added
  // it and when; those added lately or never synchronised come ticked, with the reason.
  function askRevoke(deviceId) {
    const target = devices.find((d) => d.deviceId === deviceId);
    if (!target) return;
    const a = ui.account() || {};
    const brought = invitedFrom(devices, deviceId).filter((d) => d.deviceId !== a.deviceId);
    const now = Date.now();
    const ticks = brought.map((d) => {
      const why = proposedWith(d, now);
      return el(
        doc,
        'label',
        { className: 'velune74-revoke-box__item' },
        el(doc, 'input', { type: 'checkbox', checked: Boolean(why), value: d.deviceId }),
        el(
          doc,
          'span',
          {},
          el(doc, 'strong', {}, d.pending ? 'Invitation en attente' : labelOf(d)),
          el(doc, 'small', {}, addedLine(d, devices)),
          why ? el(doc, 'small', { className: 'velune38-revoke-why' }, why) : null,
        ),
      );
    });
    const box = el(
      doc,
      'div',
      { id: 'velune74-revoke-box', className: 'velune74-revoke-box', role: 'alertdialog', 'aria-labelledby': 'velune74-revoke-title' },
      el(doc, 'strong', { id: 'velune74-revoke-title' }, `Révoquer « ${labelOf(target)} » ?`),
      el(doc, 'p', {}, 'Il ne pourra plus synchroniser de nouvelles données.'),
      brought.length
        ? el(
            doc,
            'p',
            {},
            `Appareils ajoutés par lui : ceux ajoutés ces ${RECENT_DAYS} derniers jours ou jamais synchronisés sont proposés, car un appareil perdu ou volé a pu les ajouter. Les cochés seront révoqués avec lui.`,
          )
        : null,
      ...ticks,
      el(
        doc,
        'div',
        { className: 'velune74-actions' },
        el(doc, 'button', { type: 'button', className: 'manage-button manage-button--primary', 'data-velune74-revoke-yes': deviceId }, 'Révoquer'),
        el(doc, 'button', { type: 'button', className: 'manage-button', 'data-velune74-revoke-no': '' }, 'Garder'),
      ),
    );
    const old = $('velune74-revoke-box');
    if (old) old.remove();
    $('velune74-devices').after(box);
    box.querySelector('[data-velune74-revoke-yes]').focus();
  }

  // « Garder » or Escape: the box goes and focus returns to the row's « Révoquer ».
  function closeRevokeBox() {
    const box = $('velune74-revoke-box');
    if (!box) return;
    const id = box.querySelector('[data-velune74-revoke-yes]').getAttribute('data-velune74-revoke-yes');
    box.remove();
    const back = [...doc.querySelectorAll('[data-velune74-revoke]')].find((b) => b.getAttribute('data-velune74-revoke') === id);
    if (back) back.focus({ preventScroll: true });
  }

  // After a revocation that gave the space a new key: what it means, and who was left without it.
  function showKeyNote(answer) {
    const noteEl = $('velune42-key-note');
    if (!noteEl || !answer || !answer.keyEpoch) return;
    const left = (answer.withoutKey || []).map((id) => labelOf(devices.find((d) => d.deviceId === id) || { deviceId: id }));
    const parts = [NEW_KEY_NOTICE];
    if (left.length) parts.push(withoutKeyText(left));
    if ((answer.cancelled || []).length) parts.push(CANCELLED_TEXT);
    noteEl.textContent = parts.join(' ');
    noteEl.hidden = false;
  }

  async function revoke(deviceId, alsoRevoke) {
    try {
      const answer = await sync.revokeDevice(deviceId, alsoRevoke);
      const box = $('velune74-revoke-box');
      if (box) box.remove();
      showKeyNote(answer);
      ui.showToast(alsoRevoke.length ? `${alsoRevoke.length + 1} appareils révoqués.` : 'Appareil révoqué.', 'ok');
      refresh.request();
    } catch (error) {
      ui.showToast(errorText(error), 'error');
    }
  }

  async function cancelInvitation(deviceId) {
    try {
      await sync.revokeDevice(deviceId, []);
      ui.showToast('Invitation annulée.', 'ok');
      refresh.request();
    } catch (error) {
      ui.showToast(errorText(error), 'error');
    }
  }

  // Renaming in place: the label becomes a field with its own save and cancel.
  function startRename(deviceId) {
    const row = doc.querySelector(`.velune74-device[data-device-id="${CSS.escape(deviceId)}"]`);
    const device = devices.find((d) => d.deviceId === deviceId);
    if (!row || !device || row.querySelector('form')) return;
    const field = el(doc, 'input', {
      type: 'text',
      className: 'velune74-input',
      maxlength: '60',
      'aria-label': "Nom de l'appareil",
      value: labelOf(device),
    });
    const form = el(
      doc,
      'form',
      { className: 'velune74-device__rename-form' },
      field,
      el(doc, 'button', { type: 'submit', className: 'manage-button manage-button--primary' }, 'Enregistrer'),
      el(doc, 'button', { type: 'button', className: 'manage-button', 'data-velune74-rename-no': '' }, 'Annuler'),
    );
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      try {
        await sync.renameDevice(deviceId, field.value);
        ui.showToast('Appareil renommé.', 'ok');
        refresh.request();
      } catch (error) {
        ui.showToast(errorText(error), 'error');
      }
    });
    row.querySelector('.velune74-device__text').replaceChildren(form);
    field.select();
  }

  function onClick(event) {
    const target = event.target;
    const pick = (name) => {
      const node = target.closest(`[${name}]`);
      return node ? node.getAttribute(name) : null;
    };
    let id;
    if ((id = pick('data-velune74-revoke')) !== null) askRevoke(id);
    else if ((id = pick('data-velune74-revoke-yes')) !== null) {
      const ticked = [...$('velune74-revoke-box').querySelectorAll('input:checked')].map((i) => i.value);
      revoke(id, ticked);
    } else if (pick('data-velune74-revoke-no') !== null) closeRevokeBox();
    else if ((id = pick('data-velune74-cancel')) !== null) cancelInvitation(id);
    else if ((id = pick('data-velune74-rename')) !== null) startRename(id);
    else if (pick('data-velune74-rename-no') !== null) refresh.request();
    else if (target.closest('#velune74-join-again')) ui.joinAgain();
  }

  // The lasting notice on every screen of a device the relay no longer serves.
  function renderNotice() {
    const a = ui.account();
    let notice = $('velune74-revoked-notice');
    if (!a || !a.revokedAt) {
      if (notice) notice.remove();
      return;
    }
    if (notice) return;
    notice = el(
      doc,
      'div',
      { id: 'velune74-revoked-notice', className: 'velune74-revoked-notice', role: 'status' },
      el(doc, 'span', { 'aria-hidden': 'true' }, '⌁'),
      el(doc, 'p', {}, REVOKED_NOTICE),
    );
    doc.body.append(notice);
  }

  function bind() {
    const card = $('velune74-devices') && $('velune74-devices').parentElement;
    if (card) card.addEventListener('click', onClick);
    // Escape inside the box closes the box alone, not the panel beneath.
    doc.defaultView.addEventListener(
      'keydown',
      (event) => {
        const box = $('velune74-revoke-box');
        if (event.key !== 'Escape' || !box || !box.contains(doc.activeElement)) return;
        event.preventDefault();
        event.stopImmediatePropagation();
        closeRevokeBox();
      },
      true,
    );
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState !== 'hidden') refresh.shown();
    });
  }

  return { bind, refresh, renderNotice, devices: () => devices };
}
