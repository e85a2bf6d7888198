// The onboarding of a fresh device: the first owner device (asked once before a new space is
// made) or a device that joins by code, pasted invitation or QR photo. Both choices wait for the
// secret store the unlock is still opening, and say so; both end at the gate, which says why.
import { focusBack, focusInto, keepTabInside } from '../shell/focus-trap.js';
import { parseInvitationText } from '../sync/pairing.js';
import { ADDRESS_REFUSED, normalizeRelay, relayAddressAllowed } from '../sync/relay.js';

export const GATE_NOTE_KEY = 'velune-gate-note-v1';
export const GATE_NOTE = 'Velune est activé : entre le mot de passe pour ouvrir le coffre.';
export const STORE_OPENING = "Ouverture du coffre de cet appareil… ton choix suivra dès qu'il est ouvert.";
const STORE_FAILED = "Impossible d'ouvrir le coffre sécurisé.";
const PROFILE_CHOSEN_KEY = 'velune-profile-chosen-v1';
const errorText = (error) => (error && error.message ? error.message : String(error));

// `ui`: { $, setText, showToast, reloadThroughGate(delay) }; `deps`: { core, sync, qr, buildConfig }.
export function createOnboarding(win, doc, ui, deps) {
  const { core, sync, qr } = deps;
  const { $, setText } = ui;
  let claiming = false;

  // Resolves once the secret store is open; an error of the store rejects with its text.
  function storeOpen() {
    if (core.isUnlocked()) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const stop = () => {
        win.removeEventListener('velune:vault-ready', ready);
        win.removeEventListener('velune:vault-error', failed);
      };
      function ready() {
        stop();
        resolve();
      }
      function failed(event) {
        stop();
        reject(new Error((event.detail && event.detail.message) || STORE_FAILED));
      }
      win.addEventListener('velune:vault-ready', ready);
      win.addEventListener('velune:vault-error', failed);
    });
  }

  // The status line says the store is still opening while it is, and nothing once it is open.
  function showStoreState() {
    const status = $('velune74-onboarding-status');
    if (!status) return;
    if (!core.isUnlocked()) status.textContent = STORE_OPENING;
    else if (status.textContent === STORE_OPENING) status.textContent = '';
  }

  // `force` shows it even with an account: a revoked device joins again.
  function show(force = false) {
    const overlay = $('velune74-onboarding');
    if (!overlay || (core.account() && !force)) return;
    overlay.hidden = false;
    overlay.setAttribute('aria-hidden', 'false');
    doc.body.classList.add('velune74-onboarding-open');
    // The device's name is proposed from its browser and system, to be made more personal.
    const label = $('velune38-join-label');
    if (label && !label.value && core.defaultDeviceLabel) label.value = core.defaultDeviceLabel();
    // A page served by the couple's relay names that relay: the code alone is left to type.
    const relay = $('velune74-join-relay');
    const built = deps.buildConfig && deps.buildConfig.relayUrl;
    if (relay && !relay.value && built) relay.value = built;
    showStoreState();
    focusInto(overlay);
  }

  // While the onboarding is shown, Tab stays in it, above any chooser left beneath it.
  function keepTab(event) {
    const overlay = $('velune74-onboarding');
    if (event.key !== 'Tab' || !overlay || overlay.hidden) return;
    event.stopImmediatePropagation();
    keepTabInside(event, overlay, doc);
  }

  function hide() {
    const overlay = $('velune74-onboarding');
    if (!overlay) return;
    overlay.hidden = true;
    overlay.setAttribute('aria-hidden', 'true');
    doc.body.classList.remove('velune74-onboarding-open');
    focusBack(overlay);
  }

  function setView(name) {
    for (const view of doc.querySelectorAll('[data-velune74-view]')) view.hidden = view.dataset.velune74View !== name;
    const first = doc.querySelector(`[data-velune74-view="${name}"] button, [data-velune74-view="${name}"] input`);
    if (first) first.focus();
  }

  function leaveThroughGate(delay) {
    try {
      win.sessionStorage.setItem(GATE_NOTE_KEY, GATE_NOTE);
    } catch {
      // The gate then opens without its note.
    }
    ui.reloadThroughGate(delay);
  }

  // The first press asks whether this is the very first device; only the answer creates a space.
  function askOwner() {
    const confirm = $('velune74-owner-confirm');
    confirm.hidden = false;
    $('velune74-owner-yes').focus();
  }

  async function activateOwner() {
    const buttons = [$('velune74-activate-owner'), $('velune74-owner-yes')];
    for (const b of buttons) b.disabled = true;
    try {
      if (!core.isUnlocked()) {
        setText('velune74-onboarding-status', STORE_OPENING);
        await storeOpen();
      }
      await core.createOwner();
      win.localStorage.setItem(PROFILE_CHOSEN_KEY, 'tavrin');
      setText('velune74-onboarding-status', '');
      ui.showToast('Velune est activé pour Tavrin.', 'ok');
      hide();
      leaveThroughGate(300);
    } catch (error) {
      setText('velune74-onboarding-status', errorText(error));
      for (const b of buttons) b.disabled = false;
    }
  }

  // A pasted « Copier l'invitation » text fills both fields.
  function takePastedInvitation() {
    const found = parseInvitationText($('velune74-join-code').value);
    if (!found) return false;
    $('velune74-join-relay').value = found.relayUrl;
    $('velune74-join-code').value = found.code;
    return true;
  }

  async function claimInvite(event) {
    event.preventDefault();
    // One claim at a time: a second one would only find the invitation used.
    if (claiming) return;
    claiming = true;
    const submit = $('velune74-join-form').querySelector('[type="submit"]');
    submit.disabled = true;
    takePastedInvitation();
    const relay = $('velune74-join-relay').value;
    try {
      if (!relayAddressAllowed(normalizeRelay(relay))) throw new Error(ADDRESS_REFUSED);
      if (!core.isUnlocked()) {
        setText('velune74-join-status', STORE_OPENING);
        await storeOpen();
      }
      setText('velune74-join-status', "Vérification de l'invitation…");
      const label = $('velune38-join-label');
      const payload = await sync.claimInvitation(relay, $('velune74-join-code').value, label ? label.value : '');
      win.localStorage.setItem(PROFILE_CHOSEN_KEY, payload.memberId);
      setText('velune74-join-status', 'Appareil associé. Ouverture du Velune…');
      leaveThroughGate(450);
    } catch (error) {
      setText('velune74-join-status', errorText(error));
      claiming = false;
      submit.disabled = false;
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
      if (!relayAddressAllowed(normalizeRelay(found.relayUrl))) throw new Error(ADDRESS_REFUSED);
      $('velune74-join-relay').value = found.relayUrl;
      $('velune74-join-code').value = found.code;
      setText('velune76-qr-scan-status', 'QR reconnu ✓ Vérifie puis appuie sur « Associer cet appareil ».');
      $('velune74-join-code').focus();
    } catch (error) {
      setText('velune76-qr-scan-status', errorText(error));
    }
  }

  // The note a reload through the gate left for it, shown once.
  function showGateNote() {
    let note;
    try {
      note = win.sessionStorage.getItem(GATE_NOTE_KEY);
      win.sessionStorage.removeItem(GATE_NOTE_KEY);
    } catch {
      return;
    }
    const status = $('gate-error');
    if (note && status && doc.body.classList.contains('locked')) status.textContent = note;
  }

  function bind(on) {
    doc.addEventListener('keydown', keepTab, true);
    on('velune74-activate-owner', 'click', askOwner);
    on('velune74-owner-yes', 'click', activateOwner);
    on('velune74-owner-join', 'click', () => setView('join'));
    on('velune74-show-join', 'click', () => setView('join'));
    on('velune74-join-back', 'click', () => setView('start'));
    on('velune74-join-form', 'submit', claimInvite);
    on('velune74-join-code', 'input', takePastedInvitation);
    on('velune76-qr-scan-file', 'change', scanJoinQr);
    win.addEventListener('velune:vault-ready', showStoreState);
    win.addEventListener('velune:vault-error', (event) => {
      const status = $('velune74-onboarding-status');
      if (status && status.textContent === STORE_OPENING) status.textContent = (event.detail && event.detail.message) || STORE_FAILED;
    });
    showGateNote();
  }

  return { bind, show, hide, setView };
}
