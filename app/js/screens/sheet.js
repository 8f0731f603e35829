// Sheets: the till's dialogs, built by the screen that owns them. ask() opens a sheet and
// resolves with what the screen settles on, or null when it is closed without a choice
// (Cancel, Escape, or another screen taking over).

import { h, fill, openDialog, closeDialog } from "../dom.js";

let counter = 0;

/** A dialog with a head, a body and a foot; wide, narrow or full. */
export function sheet({ title, size = "", id = `sheet-${++counter}` }) {
  const titleId = `${id}-title`;
  const heading = h("h2", { id: titleId }, title);
  const sub = h("span", { class: "sheet-sub" });
  const body = h("div", { class: "sheet-body" });
  const foot = h("footer", { class: "sheet-foot" });
  const dialog = h("dialog", { id, class: `sheet${size ? ` sheet-${size}` : ""}`, "aria-labelledby": titleId },
    h("header", { class: "sheet-head" }, heading, sub), body, foot);
  document.body.append(dialog);
  return {
    dialog,
    body,
    foot,
    title: (t) => { heading.textContent = t; },
    sub: (t) => { sub.textContent = t; },
    fill: (...children) => fill(body, ...children),
    footer: (...buttons) => fill(foot, ...buttons),
  };
}

/**
 * Opens s and gives a promise of its outcome: the screen calls done(value) to settle
 * it; closing the sheet any other way settles it with null.
 */
export function ask(s, build) {
  return new Promise((resolve) => {
    let settled = false;
    const done = (value) => {
      if (settled) return;
      settled = true;
      s.dialog.removeEventListener("close", onClose);
      closeDialog(s.dialog);
      resolve(value);
    };
    const onClose = () => done(null);
    s.dialog.addEventListener("close", onClose);
    build(done);
    openDialog(s.dialog);
  });
}

export const button = (label, onclick, cls = "btn btn-quiet", extra = {}) => h("button", { type: "button", class: cls, onclick, ...extra }, label);

/** A row of choice chips, one of them on; pick(value) hears the choice. */
export function chips(options, current, pick, { label } = {}) {
  return h("div", { class: "chips", role: "group", "aria-label": label },
    options.map((o) => {
      const [value, text] = Array.isArray(o) ? o : [o, o];
      return h("button", { type: "button", class: `chip-btn${value === current ? " on" : ""}`, "aria-pressed": String(value === current), onclick: () => pick(value) }, text);
    }));
}
