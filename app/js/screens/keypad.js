// Keypads for amounts and PINs, each also worked from a keyboard: digits, Backspace and
// Enter, so a till with a keyboard is as quick as one with a touch screen.

import { h } from "../dom.js";

/** The key a keyboard event stands for on a keypad: "0".."9", "back", "enter", or null. */
export function padKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  if (/^[0-9]$/.test(event.key)) return event.key;
  if (event.key === "Backspace" || event.key === "Delete") return "back";
  if (event.key === "Enter") return "enter";
  return null;
}

/**
 * Routes keyboard keys to press(key) while the dialog is open, except while a text field
 * has the focus. Gives a function that stops it.
 */
export function keyboardPad(dialog, press) {
  const onKey = (e) => {
    if (!dialog.open || e.target.closest?.("input, textarea, select")) return;
    const key = padKey(e);
    if (key === null) return;
    e.preventDefault();
    press(key);
  };
  document.addEventListener("keydown", onKey);
  return () => document.removeEventListener("keydown", onKey);
}

/** A grid of keys: 1-9, then the keys of the last row (by default 00, 0 and delete). */
export function keypad(press, { last = ["00", "0", "back"], label = "Keypad" } = {}) {
  const keys = ["1", "2", "3", "4", "5", "6", "7", "8", "9", ...last];
  return h("div", { class: "keypad", role: "group", "aria-label": label },
    keys.map((k) => k === "" ? h("span", {}) : h("button", { type: "button", class: "key", "aria-label": k === "back" ? "Delete" : k === "enter" ? "OK" : k, onclick: () => press(k) }, k === "back" ? "⌫" : k === "enter" ? "OK" : k)));
}

/**
 * A PIN entry: dots for the digits typed, a keypad, keyboard digits. submit(pin) is
 * called with Enter or OK. Gives { el, clear, focus }.
 */
export function pinEntry(submit, { label = "PIN" } = {}) {
  let pin = "";
  const dots = h("output", { class: "pin-dots", "aria-label": `${label}: no digits entered` });
  const draw = () => {
    dots.textContent = pin ? "●".repeat(pin.length) : "";
    dots.setAttribute("aria-label", `${label}: ${pin.length} digit${pin.length === 1 ? "" : "s"} entered`);
  };
  const press = (k) => {
    if (k === "back") pin = pin.slice(0, -1);
    else if (k === "enter") {
      const p = pin;
      pin = "";
      draw();
      if (p) submit(p);
      return;
    } else if (pin.length < 8) pin += k;
    draw();
  };
  const el = h("div", { class: "pin-entry" }, dots, keypad(press, { last: ["back", "0", "enter"], label: `${label} keypad` }));
  draw();
  return { el, press, clear: () => { pin = ""; draw(); } };
}
