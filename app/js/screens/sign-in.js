// Signing in: staff tap their name and enter their PIN. A venue without staff yet sets up
// its first manager here (name and PIN, entered twice); that manager then adds the rest on
// the manager screen. The screen cannot be closed without signing in.

import { h, fill, $ } from "../dom.js";
import { sheet, button } from "./sheet.js";
import { pinEntry, keyboardPad } from "./keypad.js";
import { isPinText } from "../pin.js";
import { signInList } from "../staff.js";

/**
 * gate: a PinGate. onSignedIn(member) once the PIN is right. setUpFirst({ name, pin })
 * saves the first manager (and resolves to the member) or throws with a sentence for staff.
 */
export function signInScreen({ gate, onSignedIn, setUpFirst }) {
  const s = sheet({ title: "Sign in", size: "signin", id: "signin-dialog" });
  s.dialog.addEventListener("cancel", (e) => e.preventDefault());
  const message = h("p", { class: "form-error", role: "alert" });
  let stopKeys = () => {};

  const finish = (member) => {
    stopKeys();
    s.dialog.close();
    onSignedIn(member);
  };

  function chooseName(venue) {
    stopKeys();
    s.title("Sign in");
    s.sub(venue.name);
    message.textContent = "";
    s.fill(
      h("p", { class: "muted" }, "Tap your name."),
      h("div", { class: "staff-tiles" }, signInList(venue.staff).map((m) =>
        h("button", { type: "button", class: "staff-tile", onclick: () => askPin(venue, m) },
          h("strong", {}, m.name), h("span", {}, m.role === "manager" ? "Manager" : "Staff")))),
    );
    s.footer();
  }

  function askPin(venue, member) {
    s.title(`Hello, ${member.name}`);
    message.textContent = "";
    let busy = false;
    const entry = pinEntry(async (pin) => {
      if (busy) return;
      busy = true;
      message.textContent = "Checking…";
      const r = await gate.check(member, pin);
      busy = false;
      if (r.ok) finish(member);
      else message.textContent = r.message;
    }, { label: "Your PIN" });
    s.fill(h("p", { class: "muted" }, "Enter your PIN."), entry.el, message);
    s.footer(button("Not me", () => chooseName(venue)));
    stopKeys();
    stopKeys = keyboardPad(s.dialog, entry.press);
  }

  function firstManager(venue) {
    stopKeys();
    s.title("Set up the first manager");
    s.sub(venue.name);
    message.textContent = "";
    const field = (id, label, attrs) => [h("label", { class: "field-label", for: id }, label), h("input", { id, class: "text-input", autocomplete: "off", ...attrs })];
    s.fill(
      h("p", {}, "This till has no staff yet. Enter the name and PIN (4 to 8 digits) of the manager who sets it up; staff are added on the manager screen."),
      ...field("first-name", "Name", { maxlength: 30 }),
      ...field("first-pin", "PIN", { type: "password", inputmode: "numeric", maxlength: 8 }),
      ...field("first-pin2", "PIN again", { type: "password", inputmode: "numeric", maxlength: 8 }),
      message,
    );
    const go = button("Set up and sign in", async () => {
      const name = $("#first-name", s.body).value.replace(/\s+/g, " ").trim();
      const pin = $("#first-pin", s.body).value;
      if (!name) return void (message.textContent = "Enter the manager's name.");
      if (!isPinText(pin)) return void (message.textContent = "A PIN is 4 to 8 digits.");
      if (pin !== $("#first-pin2", s.body).value) return void (message.textContent = "The two PINs are not the same.");
      go.disabled = true;
      try {
        finish(await setUpFirst({ name, pin }));
      } catch (err) {
        message.textContent = err.message;
        go.disabled = false;
      }
    }, "btn btn-primary btn-wide", { id: "first-save" });
    s.footer(go);
  }

  return {
    dialog: s.dialog,
    show(venue) {
      if (venue.staff.length) chooseName(venue);
      else firstManager(venue);
      if (!s.dialog.open) s.dialog.showModal();
    },
  };
}
