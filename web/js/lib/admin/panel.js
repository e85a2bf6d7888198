// The sharing panel: the onboarding of a fresh device, the "Velune" tab's identity, sync and
// device cards with invitations, and the relay dialog. Every text from the account, the relay or
// an error is placed as text.
import { createDeviceList } from './device-list.js';
import { el } from './dom.js';
import { focusBack, focusInto, keepTabInside } from '../shell/focus-trap.js';
import { createOnboarding } from './onboarding.js';
import {
  inviteCaption,
  inviteLife,
  inviteText,
  memberInitial,
  memberName,
  pendingNote,
  relayStatusText,
  roleName,
  storeText,
  syncCard,
} from './texts.js';

export const TOAST_MS = 3400;
// While an invitation waits to be used, the list is asked again this often to see it taken.
export const INVITE_WATCH_MS = 10000;
// The QR's white frame, inside its 238 px.
const QR_FRAME = 8;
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
  // The invitation on screen: {profile, deviceId, expiresAt, node, final} until it is used or expires.
  let shownInvite = null;
  let inviteWatch = null;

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

  const ui = { $, setText, showToast, reloadThroughGate, account, onList: followInvite, joinAgain };
  const onboarding = createOnboarding(win, doc, ui, deps);
  const deviceList = createDeviceList(win, doc, ui, deps);
  const refreshDevices = () => deviceList.refresh.request();

  // A revoked device joins again with a new invitation, through the onboarding's join view.
  function joinAgain() {
    onboarding.show(true);
    onboarding.setView('join');
  }

  // A line of the code breaks only between its groups of four, never inside one.
  const codeGroups = (code) =>
    String(code)
      .split('-')
      .flatMap((group, i) => (i ? ['-', el(doc, 'wbr'), group] : [group]));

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
        row('Stockage secrets', storeText(core.storeKind(), core.isUnlocked())),
      ),
    );
  }

  function renderSyncStatus(given) {
    const dot = $('velune74-sync-dot');
    const title = $('velune74-sync-title');
    const text = $('velune74-sync-text');
    const badge = $('velune74-sync-badge');
    if (!dot || !title || !text || !badge) return;
    const look = syncCard(account(), given, sync.lastStatus(), core.isUnlocked());
    dot.dataset.state = look.state;
    title.textContent = look.title;
    text.textContent = look.text;
    badge.textContent = look.badge;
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
    focusInto(dialog, '#velune74-relay-url');
  }

  function closeRelayDialog(keepPending = false) {
    const dialog = $('velune74-relay-dialog');
    if (!dialog) return;
    const wasOpen = !dialog.hidden;
    dialog.hidden = true;
    dialog.setAttribute('aria-hidden', 'true');
    if (!keepPending) pendingProfile = '';
    if (wasOpen) focusBack(dialog);
  }

  // Over the panel, the dialog keeps Tab inside and Escape closes it alone.
  function relayKeys(event) {
    const dialog = $('velune74-relay-dialog');
    if (!dialog || dialog.hidden) return;
    if (event.key === 'Tab') keepTabInside(event, dialog, doc);
    else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopImmediatePropagation();
      closeRelayDialog();
    }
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
      // The card tells how the first run went, not only that the relay took the secret.
      const first = sync.lastStatus();
      renderSyncStatus(first && first.state === 'ok' ? { state: 'ok', message: 'Synchronisation activée' } : first);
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
    // A code still waiting for this person is shown again: a second one would leave the first unseen.
    if (waitingInvite(profile)) {
      bringInvite();
      return refreshDevices();
    }
    return makeInvite(profile);
  }

  const waitingInvite = (profile) =>
    Boolean(shownInvite) && shownInvite.profile === profile && !shownInvite.final && Date.parse(shownInvite.expiresAt) > Date.now();

  // The code and its QR come into view under the header, and the code takes focus to be read out.
  function bringInvite() {
    const out = $('velune74-invite-output');
    const code = out && out.querySelector('.velune76-invite-code');
    if (!code) return;
    const reduced = win.matchMedia && win.matchMedia('(prefers-reduced-motion: reduce)').matches;
    out.scrollIntoView({ block: 'start', behavior: reduced ? 'auto' : 'smooth' });
    code.focus({ preventScroll: true });
  }

  // « Nouveau code » replaces the waiting code: an owner cancels it at the relay, others let it expire.
  async function replaceInvite(profile) {
    const old = shownInvite && !shownInvite.final ? shownInvite : null;
    stopInviteWatch();
    if (old && account().role === 'owner') await sync.revokeDevice(old.deviceId, []).catch(() => {});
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

  // The invitation's life line: valid while it waits, then used or expired.
  function followInvite(devices) {
    if (!shownInvite) return;
    const row = devices.find((d) => d.deviceId === shownInvite.deviceId);
    // The relay forgets an invitation cancelled before it served: gone from the list, it is over.
    if (row) shownInvite.listed = true;
    const life = inviteLife(row || (shownInvite.listed ? { revoked: true } : null), shownInvite.expiresAt, Date.now());
    shownInvite.node.textContent = life.text;
    if (life.final) stopInviteWatch();
  }

  function stopInviteWatch() {
    win.clearInterval(inviteWatch);
    inviteWatch = null;
    if (shownInvite) shownInvite.final = true;
  }

  function watchInvite(profile, invitation, node) {
    win.clearInterval(inviteWatch);
    shownInvite = { profile, deviceId: invitation.deviceId, expiresAt: invitation.expiresAt, node, final: false };
    inviteWatch = win.setInterval(() => {
      if (Date.parse(shownInvite.expiresAt) <= Date.now()) followInvite(deviceList.devices());
      refreshDevices();
    }, INVITE_WATCH_MS);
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
      const renew = el(doc, 'button', { id: 'velune38-new-invite', type: 'button', className: 'manage-button' }, 'Nouveau code');
      const life = el(doc, 'p', { className: 'velune74-invite-output__life' }, 'Valable 10 minutes · une seule utilisation.');
      out.replaceChildren(
        el(doc, 'p', { className: 'eyebrow' }, inviteCaption(account(), profile)),
        el(
          doc,
          'dl',
          { className: 'velune76-invite-fields' },
          el(doc, 'div', {}, el(doc, 'dt', {}, 'Relais'), el(doc, 'dd', {}, el(doc, 'code', { className: 'velune76-invite-relay' }, relayUrl))),
          el(
            doc,
            'div',
            {},
            el(doc, 'dt', {}, 'Code'),
            el(doc, 'dd', {}, el(doc, 'code', { className: 'velune76-invite-code', tabindex: -1 }, codeGroups(invitation.code))),
          ),
        ),
        life,
        el(
          doc,
          'div',
          { className: 'velune76-qr-row' },
          el(doc, 'span', { 'aria-hidden': 'true' }, '♡'),
          canvas,
          el(doc, 'div', { className: 'velune76-qr-text' }, el(doc, 'strong', {}, 'Scanner avec le nouvel appareil'), explain),
        ),
        el(doc, 'div', { className: 'velune74-actions' }, copyCode, copyAll, renew),
      );
      try {
        qr.draw(canvas, payload, { size: 238, frame: QR_FRAME });
      } catch (error) {
        canvas.remove();
        explain.textContent = `QR indisponible : ${errorText(error)}. Le code manuel reste utilisable.`;
      }
      copyCode.addEventListener('click', () => copy(invitation.code, 'Code copié.', 'Sélectionne le code pour le copier.'));
      copyAll.addEventListener('click', () =>
        copy(inviteText(relayUrl, invitation.code), 'Invitation copiée.', 'Copie le relais et le code manuellement.'),
      );
      renew.addEventListener('click', () => replaceInvite(profile));
      watchInvite(profile, invitation, life);
      bringInvite();
      refreshDevices();
    } catch (error) {
      out.replaceChildren(el(doc, 'p', { className: 'velune74-invite-output__error' }, errorText(error)));
    }
  }

  // The second invitation button adds a device to this device's own profile; only an owner
  // invites Quenda.
  const ownProfile = () => {
    const a = account();
    return a && a.role !== 'owner' && a.memberId === 'quenda' ? 'quenda' : 'tavrin';
  };

  function updateAdmin({ devices = true } = {}) {
    const a = account();
    // An identity that arrived by another way (a restored backup, another tab) ends the onboarding
    // too, unless this device was revoked and is joining again.
    if (a && !a.revokedAt) onboarding.hide();
    renderIdentity();
    renderSyncStatus();
    deviceList.renderNotice();
    if (devices) refreshDevices();
    const owner = Boolean(a) && a.role === 'owner';
    for (const node of doc.querySelectorAll('[data-velune74-owner-only]')) node.hidden = !owner;
    const relay = Boolean(a && a.relayUrl);
    const invite = $('velune74-invite-quenda');
    const addOwn = $('velune74-add-tavrin');
    for (const button of [invite, addOwn]) {
      if (!button) continue;
      button.disabled = false;
      button.dataset.needsSync = relay ? 'false' : 'true';
    }
    const own = memberName(ownProfile());
    if (invite) invite.title = relay ? 'Créer une invitation Quenda' : "La synchronisation sera configurée avant de créer l'invitation";
    if (addOwn) {
      addOwn.textContent = `Ajouter un appareil ${own}`;
      addOwn.title = relay ? `Ajouter un appareil au profil ${own}` : 'La synchronisation sera configurée avant de créer le code';
    }
    setText('velune74-configure-relay', relay ? 'Paramètres du relais' : 'Configurer la synchronisation');
  }

  function on(id, type, handler) {
    const node = $(id);
    if (node) node.addEventListener(type, handler);
  }

  function bind() {
    win.addEventListener('velune:unlocked', (event) => {
      lastPassword = event.detail && event.detail.password != null ? String(event.detail.password) : '';
      win.setTimeout(() => {
        onboarding.show();
        updateAdmin();
      }, 180);
    });
    win.addEventListener('velune:vault-ready', () => {
      onboarding.show();
      updateAdmin();
    });
    // A sync run saves its cursor and time in the account: the list asks the relay again only
    // when what decides it changed.
    win.addEventListener('velune:account-changed', () => {
      updateAdmin({ devices: false });
      deviceList.refresh.accountChanged(account());
    });
    win.addEventListener('velune:sync-status', (event) => {
      renderSyncStatus(event.detail);
      if (event.detail && event.detail.state === 'revoked') deviceList.renderNotice();
    });
    onboarding.bind(on);
    deviceList.bind();
    on('velune74-configure-relay', 'click', () => openRelayDialog());
    on('velune74-relay-close', 'click', () => closeRelayDialog());
    win.addEventListener('keydown', relayKeys, true);
    on('velune74-relay-form', 'submit', configureRelay);
    on('velune74-sync-now', 'click', () => sync.syncNow({ forcePush: true }));
    on('velune74-refresh-devices', 'click', refreshDevices);
    on('velune74-invite-quenda', 'click', () => startInvite('quenda'));
    on('velune74-add-tavrin', 'click', () => startInvite(ownProfile()));
    const tab = doc.querySelector('[data-manage71-tab="velune"]');
    if (tab) tab.addEventListener('click', () => win.setTimeout(updateAdmin, 40));
    updateAdmin({ devices: false });
    deviceList.refresh.accountChanged(account());
  }

  return {
    bind,
    updateAdmin,
    showOnboarding: onboarding.show,
    hideOnboarding: onboarding.hide,
    openRelayDialog,
    closeRelayDialog,
    makeInvite,
    refreshDevices,
  };
}
