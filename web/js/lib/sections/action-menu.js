// The "•••" menu of every item, and the one floating layer under the body that all open menus
// share so that no section can clip them.
import { studioEscape } from '../store/text.js';
import { menuPlacement } from './menu-placement.js';

export const PORTAL_ID = 'module-action-portal';

// options: { deleteOnly, builtinKey }.
export function moduleActionMenu(kind, id, label = 'élément', options = {}) {
  const ref = studioEscape(`${kind}:${id}`);
  const entries = [];
  if (!options.deleteOnly && kind && id) {
    entries.push(`<button type="button" class="module-action-option" data-content-edit="${ref}"><span aria-hidden="true">✎</span> Modifier</button>`);
  }
  const target = options.builtinKey ? `data-calendar-builtin-delete="${studioEscape(options.builtinKey)}"` : `data-content-delete="${ref}"`;
  entries.push(
    `<button type="button" class="module-action-option module-action-option--danger" ${target}><span aria-hidden="true">×</span> Supprimer</button>`,
  );
  return (
    '<div class="module-action-menu"><button type="button" class="module-action-trigger" data-module-actions-toggle ' +
    `aria-expanded="false" aria-label="Actions pour ${studioEscape(label)}" title="Actions">•••</button>` +
    `<template class="module-action-template">${entries.join('')}</template></div>`
  );
}

export function createActionMenus(doc = document, win = window) {
  let openToggle = null;

  function ensureModuleActionPortal() {
    let portal = doc.getElementById(PORTAL_ID);
    if (!portal) {
      portal = doc.createElement('div');
      portal.id = PORTAL_ID;
      portal.className = 'module-action-portal';
      portal.hidden = true;
      doc.body.appendChild(portal);
    }
    return portal;
  }

  function positionModuleActionPortal(toggle, layer) {
    if (!toggle || !layer) return;
    const rect = toggle.getBoundingClientRect();
    const place = menuPlacement(rect, { width: win.innerWidth, height: win.innerHeight });
    layer.style.width = `${place.width}px`;
    layer.style.left = `${place.left}px`;
    layer.style.top = `${place.top}px`;
  }

  function closeModuleActionMenus(spare = null) {
    for (const menu of doc.querySelectorAll('.module-action-menu.is-open')) {
      if (menu === spare) continue;
      menu.classList.remove('is-open');
      const toggle = menu.querySelector('[data-module-actions-toggle]');
      if (toggle) toggle.setAttribute('aria-expanded', 'false');
    }
    if (spare) return;
    openToggle = null;
    const portal = doc.getElementById(PORTAL_ID);
    if (!portal) return;
    portal.classList.remove('is-open');
    portal.hidden = true;
    portal.replaceChildren();
  }

  function openModuleActionMenu(toggle) {
    const menu = toggle && toggle.closest('.module-action-menu');
    const template = menu && menu.querySelector('template.module-action-template');
    if (!menu || !template) return;
    closeModuleActionMenus(menu);
    const portal = ensureModuleActionPortal();
    portal.replaceChildren(template.content.cloneNode(true));
    portal.hidden = false;
    portal.classList.add('is-open');
    menu.classList.add('is-open');
    toggle.setAttribute('aria-expanded', 'true');
    openToggle = toggle;
    positionModuleActionPortal(toggle, portal);
    win.requestAnimationFrame(() => {
      const first = portal.querySelector('button');
      if (first) first.focus({ preventScroll: true });
    });
  }

  // A click on a toggle opens its menu, or closes everything when that menu was open.
  function toggleModuleActionMenu(toggle) {
    const menu = toggle.closest('.module-action-menu');
    if (menu && menu.classList.contains('is-open')) closeModuleActionMenus();
    else openModuleActionMenu(toggle);
  }

  const anyOpen = () => Boolean(doc.querySelector('.module-action-menu.is-open')) || Boolean(doc.querySelector(`#${PORTAL_ID}.is-open`));

  function reposition() {
    const portal = doc.getElementById(PORTAL_ID);
    if (!portal || !portal.classList.contains('is-open') || !openToggle) return;
    if (!openToggle.isConnected) {
      closeModuleActionMenus();
      return;
    }
    positionModuleActionPortal(openToggle, portal);
  }

  return {
    ensureModuleActionPortal,
    positionModuleActionPortal,
    openModuleActionMenu,
    closeModuleActionMenus,
    toggleModuleActionMenu,
    anyOpen,
    reposition,
  };
}
