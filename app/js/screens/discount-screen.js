// Giving a discount on a line or on the whole order: a percentage or an amount, with a
// reason, shown with what it takes off before it is given.

import { h, $ } from "../dom.js";
import { sheet, ask, button, chips } from "./sheet.js";
import { keypad, keyboardPad } from "./keypad.js";
import { keypadPress } from "../money.js";
import { checkDiscount, discountOff } from "../discounts.js";

const REASONS = ["Regular", "Staff", "Complaint", "Manager's offer", "Birthday"];
const PERCENTS = [10, 20, 50, 100];
let discountSheet;

/**
 * Gives { kind, value, reason }, "remove" to take an existing discount off, or null.
 * base: the pence the discount is taken off.
 */
export function askDiscount({ title, base, current = null, money }) {
  const sh = (discountSheet ??= sheet({ title: "", id: "discount-dialog" }));
  return ask(sh, (done) => {
    let kind = current?.kind ?? "percent";
    let value = current?.value ?? 10;
    let reason = current?.reason ?? REASONS[0];
    // The first key typed replaces the value shown; later keys add digits to it.
    let fresh = true;
    const error = h("p", { class: "form-error", role: "alert" });
    const press = (k) => {
      if (k === "enter") return apply();
      // A percentage is typed in whole percent; an amount in pence like the cash keypad.
      const from = fresh ? 0 : Math.round(value);
      fresh = false;
      value = kind === "percent" ? Math.min(100, keypadPress(from, k)) : keypadPress(from, k);
      draw();
    };
    const stop = keyboardPad(sh.dialog, press);
    sh.dialog.addEventListener("close", stop, { once: true });
    const apply = () => {
      const typed = $("#discount-reason", sh.body)?.value.replace(/\s+/g, " ").trim();
      const r = checkDiscount({ kind, value, reason: typed || reason });
      if (!r.ok) return void (error.textContent = r.message);
      done(r.discount);
    };
    const draw = () => {
      const off = discountOff({ kind, value }, base);
      sh.fill(
        chips([["percent", "Percentage"], ["amount", "Amount"]], kind, (k) => { kind = k; value = k === "percent" ? 10 : 0; fresh = true; draw(); }, { label: "Kind of discount" }),
        h("div", { class: "discount-entry" },
          h("div", {},
            h("output", { class: "tender-value", id: "discount-value" }, kind === "percent" ? `${value}%` : money(value)),
            h("p", { class: "muted", id: "discount-off" }, `Takes ${money(off)} off ${money(base)}`),
            kind === "percent" ? chips(PERCENTS.map((p) => [p, `${p}%`]), value, (p) => { value = p; fresh = true; draw(); }, { label: "Percentage" }) : null),
          keypad(press, { label: "Discount keypad" })),
        h("p", { class: "field-label" }, "Reason"),
        chips(REASONS, reason, (r) => { reason = r; draw(); }, { label: "Reason" }),
        h("input", { id: "discount-reason", class: "text-input field-gap", maxlength: 60, autocomplete: "off", placeholder: "Or type a reason", "aria-label": "Reason for the discount" }),
        error,
      );
    };
    sh.title(title);
    sh.sub("");
    sh.footer(
      current ? button("Remove discount", () => done("remove"), "btn btn-danger-soft") : null,
      h("span", { class: "spacer" }),
      button("Back", () => done(null)),
      button("Apply discount", apply, "btn btn-primary", { id: "discount-apply" }),
    );
    draw();
  });
}
