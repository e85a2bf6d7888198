// The sharing panel: the onboarding of a fresh device, the "Velune" tab's identity, sync and
// device cards with invitations, and the relay dialog. Every text from the account, the relay or
// an error is placed as text.
import { focusBack, focusInto, keepTabInside } from '../shell/focus-trap.js';
import { el } from './dom.js';
import { END_TEXTS, deviceRow, inviteText, memberInitial, memberName, pendingNote, relayStatusText, roleName, syncCard } from './texts.js';

export const TOAST_MS = 3400;
const PROFILE_CHOSEN_KEY = 'velune-profile-chosen-v1';
const OPEN_FLAG_KEY = 'velune-v5-open';
const errorText = (error) => (error && error.message ? error.message : String(error));

/*
 * `deps`: { core (VELUNE_CORE), sync (VELUNE_SYNC), qr (VELUNE_QR), buildConfig, reload(),
 *           confirm(text), clipboard }
 */
export function createAdminPanel(win, doc, deps) {
  const { core, sync, qr } = deps;
  const $ = (id) => doc.getElementById(id);
  const account = () => core.account();
  let lastPassword = '';
  let pendingProfile = '';
  let toastTimer = null;

  function setText(id, text) {
    const node = $(id);
    if (node) node.textContent = text;
  }

  function showToast(message, tone = '') {
    const toast = $('content-toast');
    if (!toast) return;
    toast.textContent = message;
    toast.dataset.tone = tone;
    toast.classList.add('is-visible');
    win.clearTimeout(toastTimer);
    toastTimer = win.setTimeout(() => toast.classList.remove('is-visible'), TOAST_MS);
  }

  // The next page life starts at the gate: a restored open site would leave the secret store shut.
  function reloadThroughGate(delay) {
    try {
      win.sessionStorage.removeItem(OPEN_FLAG_KEY);
    } catch {
      // Without session storage there is no open site to restore either.
    }
    win.setTimeout(() => deps.reload(), delay);
  }

  function showOnboarding() {
    const overlay = $('velune74-onboarding');
    if (!overlay || account()) return;
    overlay.hidden = false;
    overlay.setAttribute('aria-hidden', 'false');
    doc.body.classList.add('velune74-onboarding-open');
    focusInto(overlay);
  }

  // While the onboarding is shown, Tab stays in it, above any chooser left beneath it.
  function trapOnboardingTab(event) {
    const overlay = $('velune74-onboarding');
    if (event.key !== 'Tab' || !overlay || overlay.hidden) return;
    event.stopImmediatePropagation();
    keepTabInside(event, overlay, doc);
  }

  function hideOnboarding() {
    const overlay = $('velune74-onboarding');
    if (!overlay) return;
    overlay.hidden = true;
    overlay.setAttribute('aria-hidden', 'true');
    doc.body.classList.remove('velune74-onboarding-open');
    focusBack(overlay);
  }

  function setOnboardingView(name) {
    for (const view of doc.querySelectorAll('[data-velune74-view]')) view.hidden = view.dataset.velune74View !== name;
    const first = doc.querySelector(`[data-velune74-view="${name}"] button, [data-velune74-view="${name}"] input`);
    if (first) first.focus();
  }

  async function activateOwner() {
    const button = $('velune74-activate-owner');
    button.disabled = true;
    try {
      await core.createOwner();
      win.localStorage.setItem(PROFILE_CHOSEN_KEY, 'tavrin');
      showToast('Velune est activé pour Tavrin.', 'ok');
      hideOnboarding();
      reloadThroughGate(300);
    } catch (error) {
      setText('velune74-onboarding-status', errorText(error));
      button.disabled = false;
    }
  }

  async function claimInvite(event) {
    event.preventDefault();
    setText('velune74-join-status', "Vérification de l'invitation…");
    try {
      const payload = await sync.claimInvitation($('velune74-join-relay').value, $('velune74-join-code').value);
      win.localStorage.setItem(PROFILE_CHOSEN_KEY, payload.memberId);
      setText('velune74-join-status', 'Appareil associé. Ouverture du Velune…');
      reloadThroughGate(450);
    } catch (error) {
      setText('velune74-join-status', errorText(error));
    }
  }

  async function scanJoinQr() {
    const input = $('velune76-qr-scan-file');
    const file = input.files && input.files[0];
    input.value = '';
    if (!file) return;
    setText('velune76-qr-scan-status', 'Lecture du QR…');
    try {
      const found = await qr.scanImageFile(file);
      $('velune74-join-relay').value = found.relayUrl;
      $('velune74-join-code').value = found.code;
      setText('velune76-qr-scan-status', 'QR reconnu ✓ Vérifie puis appuie sur « Associer cet appareil ».');
      $('velune74-join-code').focus();
    } catch (error) {
      setText('velune76-qr-scan-status', errorText(error));
    }
  }

  function renderIdentity() {
    const box = $('velune74-identity');
    if (!box) return;
    const a = account();
    if (!a) {
      box.replaceChildren(
        el(
          doc,
          'div',
          { className: 'velune74-identity__empty' },
          el(doc, 'span', { 'aria-hidden': 'true' }, '♡'),
          el(doc, 'strong', {}, 'Velune non activé'),
          el(doc, 'p', {}, "Ouvre le Velune puis termine l'activation."),
        ),
      );
      return;
    }
    const row = (term, value) => el(doc, 'div', { className: 'velune74-identity__row' }, el(doc, 'dt', {}, term), el(doc, 'dd', {}, value));
    box.replaceChildren(
      el(
        doc,
        'div',
        { className: 'velune74-identity__who' },
        el(doc, 'span', { className: 'velune74-identity__initial', 'aria-hidden': 'true' }, memberInitial(a.memberId)),
        el(
          doc,
          'div',
          {},
          el(doc, 'small', {}, 'IDENTITÉ DE CET APPAREIL'),
          el(doc, 'strong', {}, memberName(a.memberId)),
          el(doc, 'span', {}, roleName(a.role)),
        ),
      ),
      el(
        doc,
        'dl',
        { className: 'velune74-identity__rows' },
        row('Appareil', a.deviceLabel || 'Appareil'),
        row('Velune', a.veluneId || '—'),
        row('Stockage secrets', core.isSecure() ? 'Coffre Stronghold' : 'Mode développement'),
      ),
    );
  }

  function renderSyncStatus(given) {
    const dot = $('velune74-sync-dot');
    const title = $('velune74-sync-title');
    const text = $('velune74-sync-text');
    const badge = $('velune74-sync-badge');
    if (!dot || !title || !text || !badge) return;
    const look = syncCard(account(), given, sync.lastStatus());
    dot.dataset.state = look.state;
    title.textContent = look.title;
    text.textContent = look.text;
    badge.textContent = look.badge;
  }

  function deviceItem(row) {
    const end =
      row.end === 'revoke'
        ? el(doc, 'button', { type: 'button', className: 'velune74-device__revoke', 'data-velune74-revoke': row.deviceId }, END_TEXTS.revoke)
        : el(doc, 'span', { className: `velune74-device__tag velune74-device__tag--${row.end}` }, END_TEXTS[row.end]);
    return el(
      doc,
      'div',
      { className: `velune74-device${row.current ? ' is-current' : ''}${row.end === 'revoked' ? ' is-revoked' : ''}` },
      el(doc, 'span', { className: 'velune74-device__marker', 'aria-hidden': 'true' }, row.marker),
      el(doc, 'div', { className: 'velune74-device__text' }, el(doc, 'strong', {}, row.label), el(doc, 'small', {}, row.line)),
      end,
    );
  }

  async function refreshDevices() {
    const list = $('velune74-devices');
    if (!list) return;
    const a = account();
    if (!a || !a.relayUrl) {
      const label = a ? a.deviceLabel || 'Appareil' : 'Cet appareil';
      list.replaceChildren(
        el(
          doc,
          'div',
          { className: 'velune74-device is-current' },
          el(doc, 'span', { className: 'velune74-device__marker', 'aria-hidden': 'true' }, '●'),
          el(
            doc,
            'div',
            { className: 'velune74-device__text' },
            el(doc, 'strong', {}, label),
            el(doc, 'small', {}, `${memberName(a && a.memberId)} · cet appareil`),
          ),
          el(doc, 'span', { className: 'velune74-device__tag' }, 'Local'),
        ),
      );
      return;
    }
    list.replaceChildren(el(doc, 'p', { className: 'velune74-devices__note' }, 'Recherche des appareils…'));
    try {
      const devices = await sync.listDevices();
      if (!devices.length) {
        list.replaceChildren(el(doc, 'p', { className: 'velune74-devices__note' }, 'Aucun appareil distant.'));
        return;
      }
      list.replaceChildren(...devices.map((d) => deviceItem(deviceRow(d, account()))));
    } catch (error) {
      list.replaceChildren(el(doc, 'p', { className: 'velune74-devices__note velune74-devices__note--error' }, errorText(error)));
    }
  }

  async function revoke(deviceId) {
    if (!deps.confirm('Révoquer cet appareil ? Il ne pourra plus synchroniser de nouvelles données.')) return;
    try {
      await sync.revokeDevice(deviceId);
      showToast('Appareil révoqué.', 'ok');
      await refreshDevices();
    } catch (error) {
      showToast(errorText(error), 'error');
    }
  }

  function openRelayDialog(pending) {
    const a = account();
    const dialog = $('velune74-relay-dialog');
    if (!a || !dialog) return;
    if (pending) pendingProfile = pending;
    const build = deps.buildConfig || {};
    $('velune74-relay-url').value = a.relayUrl || build.relayUrl || '';
    $('velune74-bootstrap-secret').value = '';
    setText('velune74-relay-status', relayStatusText(a, pendingProfile));
    const note = $('velune78-relay-pending');
    note.textContent = pendingNote(pendingProfile);
    note.hidden = !pendingProfile;
    dialog.hidden = false;
    dialog.setAttribute('aria-hidden', 'false');
    $('velune74-relay-url').focus();
  }

  function closeRelayDialog(keepPending = false) {
    const dialog = $('velune74-relay-dialog');
    if (!dialog) return;
    dialog.hidden = true;
    dialog.setAttribute('aria-hidden', 'true');
    if (!keepPending) pendingProfile = '';
  }

  async function configureRelay(event) {
    event.preventDefault();
    setText('velune74-relay-status', 'Connexion au relais…');
    try {
      if (!core.isUnlocked()) {
        if (!lastPassword) throw new Error('Ferme cette fenêtre puis rouvre Velune avec le mot de passe.');
        await core.openVault(lastPassword);
      }
      await sync.bootstrapRelay($('velune74-relay-url').value, $('velune74-bootstrap-secret').value);
      $('velune74-bootstrap-secret').value = '';
      setText('velune74-relay-status', 'Synchronisation activée ✓');
      renderSyncStatus({ state: 'ok', message: 'Synchronisation activée' });
      refreshDevices();
      const profile = pendingProfile;
      pendingProfile = '';
      win.setTimeout(() => {
        closeRelayDialog();
        if (profile) makeInvite(profile);
      }, 500);
    } catch (error) {
      setText('velune74-relay-status', errorText(error));
    }
  }

  function startInvite(profile) {
    const a = account();
    if (!a) return showToast("Active d'abord Velune sur cet appareil.", 'error');
    if (!a.relayUrl) return openRelayDialog(profile);
    return makeInvite(profile);
  }

  async function copy(text, done, failed) {
    try {
      await deps.clipboard.writeText(text);
      showToast(done, 'ok');
    } catch {
      showToast(failed, '');
    }
  }

  async function makeInvite(profile) {
    const out = $('velune74-invite-output');
    if (!out) return;
    out.hidden = false;
    out.replaceChildren(el(doc, 'p', {}, "Création de l'invitation…"));
    try {
      const invitation = await sync.createInvitation(profile);
      const relayUrl = account().relayUrl;
      const payload = qr.createPayload(relayUrl, invitation.code);
      const canvas = el(doc, 'canvas', { id: 'velune76-invite-qr', role: 'img', 'aria-label': "QR d'invitation Velune" });
      const explain = el(
        doc,
        'small',
        {},
        "Le QR contient seulement l'adresse du relais et ce code temporaire. Aucune photo, aucun texte ni clé du Velune n'est visible dans le QR.",
      );
      const copyCode = el(doc, 'button', { id: 'velune74-copy-invite', type: 'button', className: 'manage-button' }, 'Copier le code');
      const copyAll = el(doc, 'button', { id: 'velune76-copy-full-invite', type: 'button', className: 'manage-button' }, "Copier l'invitation");
      out.replaceChildren(
        el(doc, 'p', { className: 'eyebrow' }, profile === 'quenda' ? 'INVITER QUENDA' : 'AJOUTER UN APPAREIL TAVRIN'),
        el(doc, 'code', { className: 'velune76-invite-code' }, invitation.code),
        el(doc, 'p', { className: 'velune74-invite-output__life' }, 'Valable 10 minutes · une seule utilisation.'),
        el(
          doc,
          'div',
          { className: 'velune76-qr-row' },
          el(doc, 'span', { 'aria-hidden': 'true' }, '♡'),
          canvas,
          el(doc, 'div', { className: 'velune76-qr-text' }, el(doc, 'strong', {}, 'Scanner avec le nouvel appareil'), explain),
        ),
        el(doc, 'div', { className: 'velune74-actions' }, copyCode, copyAll),
      );
      try {
        qr.draw(canvas, payload, { size: 238 });
      } catch (error) {
        canvas.remove();
        explain.textContent = `QR indisponible : ${errorText(error)}. Le code manuel reste utilisable.`;
      }
      copyCode.addEventListener('click', () => copy(invitation.code, 'Code copié.', 'Sélectionne le code pour le copier.'));
      copyAll.addEventListener('click', () =>
        copy(inviteText(relayUrl, invitation.code), 'Invitation copiée.', 'Copie le relais et le code manuellement.'),
      );
    } catch (error) {
      out.replaceChildren(el(doc, 'p', { className: 'velune74-invite-output__error' }, errorText(error)));
    }
  }

  function updateAdmin() {
    const a = account();
    // An identity that arrived by another way (a restored backup, another tab) ends the onboarding too.
    if (a) hideOnboarding();
    renderIdentity();
    renderSyncStatus();
    refreshDevices();
    const owner = Boolean(a) && a.role === 'owner';
    for (const node of doc.querySelectorAll('[data-velune74-owner-only]')) node.hidden = !owner;
    const relay = Boolean(a && a.relayUrl);
    const invite = $('velune74-invite-quenda');
    const addTavrin = $('velune74-add-tavrin');
    for (const button of [invite, addTavrin]) {
      if (!button) continue;
      button.disabled = false;
      button.dataset.needsSync = relay ? 'false' : 'true';
    }
    if (invite) invite.title = relay ? 'Créer une invitation Quenda' : "La synchronisation sera configurée avant de créer l'invitation";
    if (addTavrin) addTavrin.title = relay ? 'Ajouter un appareil au profil Tavrin' : 'La synchronisation sera configurée avant de créer le code';
    setText('velune74-configure-relay', relay ? 'Paramètres du relais' : 'Configurer la synchronisation');
  }

  function on(id, type, handler) {
    const node = $(id);
    if (node) node.addEventListener(type, handler);
  }

  function bind() {
    doc.addEventListener('keydown', trapOnboardingTab, true);
    win.addEventListener('velune:unlocked', (event) => {
      lastPassword = event.detail && event.detail.password != null ? String(event.detail.password) : '';
      win.setTimeout(() => {
        showOnboarding();
        updateAdmin();
      }, 180);
    });
    win.addEventListener('velune:vault-ready', () => {
      showOnboarding();
      updateAdmin();
    });
    win.addEventListener('velune:account-changed', updateAdmin);
    win.addEventListener('velune:sync-status', (event) => renderSyncStatus(event.detail));
    on('velune74-activate-owner', 'click', activateOwner);
    on('velune74-show-join', 'click', () => setOnboardingView('join'));
    on('velune74-join-back', 'click', () => setOnboardingView('start'));
    on('velune74-join-form', 'submit', claimInvite);
    on('velune76-qr-scan-file', 'change', scanJoinQr);
    on('velune74-configure-relay', 'click', () => openRelayDialog());
    on('velune74-relay-close', 'click', () => closeRelayDialog());
    on('velune74-relay-form', 'submit', configureRelay);
    on('velune74-sync-now', 'click', () => sync.syncNow({ forcePush: true }));
    on('velune74-refresh-devices', 'click', refreshDevices);
    on('velune74-invite-quenda', 'click', () => startInvite('quenda'));
    on('velune74-add-tavrin', 'click', () => startInvite('tavrin'));
    on('velune74-devices', 'click', (event) => {
      const button = event.target.closest('[data-velune74-revoke]');
      if (button) revoke(button.getAttribute('data-velune74-revoke'));
    });
    const tab = doc.querySelector('[data-manage71-tab="velune"]');
    if (tab) tab.addEventListener('click', () => win.setTimeout(updateAdmin, 40));
    updateAdmin();
  }

  return { bind, updateAdmin, showOnboarding, hideOnboarding, openRelayDialog, closeRelayDialog, makeInvite, refreshDevices };
}
