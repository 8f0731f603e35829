// Manager approval: an action that needs a manager, asked of a member of staff who is not
// one, waits for a manager to enter their PIN on this screen. The approval is for this one
// action; the record of it is kept with what was done.

import { h } from "../dom.js";
import { sheet, ask, button, chips } from "./sheet.js";
import { pinEntry, keyboardPad } from "./keypad.js";

export function approvalScreen({ gate }) {
  const s = sheet({ title: "Manager approval", size: "narrow", id: "approval-dialog" });
  return {
    /**
     * Gives { manager, pin } once a manager of the venue has entered their PIN, or null.
     * what says what is to be approved ("Refund £4.50").
     */
    ask({ what, managers }) {
      return ask(s, (done) => {
        let chosen = managers.length === 1 ? managers[0] : null;
        const message = h("p", { class: "form-error", role: "alert" });
        let stop = () => {};
        s.dialog.addEventListener("close", () => stop(), { once: true });
        const draw = () => {
          let busy = false;
          const entry = pinEntry(async (pin) => {
            if (!chosen) return void (message.textContent = "Tap the manager's name first.");
            if (busy) return;
            busy = true;
            message.textContent = "Checking…";
            const r = await gate.check(chosen, pin);
            busy = false;
            if (r.ok) done({ manager: chosen, pin });
            else message.textContent = r.message;
          }, { label: "Manager PIN" });
          s.fill(
            h("p", { class: "approval-what" }, what),
            managers.length ? null : h("p", { class: "form-error" }, "There is no manager on the staff list."),
            managers.length > 1 ? chips(managers.map((m) => [m.id, m.name]), chosen?.id, (id) => { chosen = managers.find((m) => m.id === id); draw(); }, { label: "Manager" }) : h("p", { class: "muted" }, chosen ? `${chosen.name}, enter your PIN.` : ""),
            entry.el,
            message,
          );
          stop();
          stop = keyboardPad(s.dialog, entry.press);
        };
        s.sub("");
        s.footer(button("Cancel", () => done(null)));
        draw();
      });
    },
  };
}
