// Entering an amount of money on a keypad (in pence, like a shop till: 4, 5, 0 is 4.50),
// from the keyboard too: new prices, tips of another amount, the cash counted at a Z.

import { h } from "../dom.js";
import { sheet, ask, button } from "./sheet.js";
import { keypad, keyboardPad } from "./keypad.js";
import { keypadPress } from "../money.js";

let amountSheet;

/** Gives the amount in pence, or null. check(pence) gives a sentence when it cannot be used. */
export function askAmount({ title, intro = "", start = 0, confirm = "OK", money, check = () => "", extra = null }) {
  const sh = (amountSheet ??= sheet({ title: "", size: "narrow", id: "amount-dialog" }));
  return ask(sh, (done) => {
    let pence = start;
    const shown = h("output", { class: "tender-value", id: "amount-value", "aria-live": "polite" });
    const error = h("p", { class: "form-error", role: "alert" });
    const draw = () => { shown.textContent = money(pence); error.textContent = ""; };
    const submit = () => {
      const problem = check(pence);
      if (problem) return void (error.textContent = problem);
      done(pence);
    };
    const press = (k) => {
      if (k === "enter") return submit();
      pence = keypadPress(pence, k);
      draw();
    };
    const stop = keyboardPad(sh.dialog, press);
    sh.dialog.addEventListener("close", stop, { once: true });
    sh.title(title);
    sh.sub("");
    sh.fill(intro ? h("p", {}, intro) : null, shown, keypad(press, { label: "Amount keypad" }), extra, error);
    sh.footer(button("Back", () => done(null)), button(confirm, submit, "btn btn-primary btn-wide", { id: "amount-ok" }));
    draw();
  });
}
