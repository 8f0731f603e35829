// A few DOM helpers, so the screens are built from plain functions without a framework.
// Text is always set as text, never as HTML: menu names and notes typed by staff can
// hold any characters.

export function h(tag, attrs = {}, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs ?? {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k === "class") el.className = v;
    else if (k === "dataset") Object.assign(el.dataset, v);
    else if (k.startsWith("on") && typeof v === "function") el.addEventListener(k.slice(2), v);
    else if (v === true) el.setAttribute(k, "");
    else el.setAttribute(k, String(v));
  }
  append(el, children);
  return el;
}

function append(el, children) {
  for (const c of children.flat(Infinity)) {
    if (c === undefined || c === null || c === false) continue;
    el.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
}

/** Replaces an element's content. */
export function fill(el, ...children) {
  el.replaceChildren();
  append(el, children);
  return el;
}

export const $ = (sel, root = document) => root.querySelector(sel);

/**
 * A short message at the bottom of the screen; errors stay until tapped. The messages
 * live in a popover, which the browser draws above any open dialog, so a message about
 * a payment is seen while the payment screen is still up.
 */
export function toast(message, kind = "info") {
  let host = $("#toasts");
  if (!host) {
    host = h("div", { id: "toasts", popover: "manual", role: "status", "aria-live": "polite" });
    document.body.append(host);
  }
  const raise = () => {
    if (!host.showPopover) return;
    if (host.matches(":popover-open")) host.hidePopover();
    if (host.childElementCount) host.showPopover();
  };
  const remove = () => {
    el.remove();
    if (!host.childElementCount && host.hidePopover && host.matches(":popover-open")) host.hidePopover();
  };
  const el = h("button", { type: "button", class: `toast toast-${kind}`, onclick: remove }, message);
  host.append(el);
  raise();
  if (kind !== "error") setTimeout(remove, 4000);
  return el;
}

/** Opens a <dialog> modally; the dialog's close button and Escape close it. */
export function openDialog(dialog) {
  if (!dialog.open) dialog.showModal();
  return dialog;
}

export function closeDialog(dialog) {
  if (dialog.open) dialog.close();
}

export function clock(el) {
  const tick = () => {
    const d = new Date();
    el.textContent = d.toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit" });
  };
  tick();
  setInterval(tick, 15000);
}
