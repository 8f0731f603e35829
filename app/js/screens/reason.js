// Asking why: voids, items taken off, drawer openings without a sale and price changes are
// kept with a reason. One tap on a usual reason, or a few words typed.

import { h, $ } from "../dom.js";
import { sheet, ask, button, chips } from "./sheet.js";

const s = () => (reasonSheet ??= sheet({ title: "", size: "narrow", id: "reason-dialog" }));
let reasonSheet;

/** Gives the reason chosen or typed, or null. danger: the confirm button is red. */
export function askReason({ title, intro = "", reasons, confirm, danger = true, first = reasons[0] }) {
  const sh = s();
  return ask(sh, (done) => {
    let reason = first ?? "";
    const input = h("input", { id: "reason-text", class: "text-input", maxlength: 80, autocomplete: "off", placeholder: "Or type a reason", "aria-label": "Reason" });
    const draw = () => {
      sh.fill(
        intro ? h("p", {}, intro) : null,
        chips(reasons, reason, (r) => { reason = r; input.value = ""; draw(); }, { label: "Reason" }),
        h("div", { class: "field-gap" }, input),
        h("p", { class: "form-error", role: "alert", id: "reason-error" }),
      );
    };
    sh.title(title);
    sh.sub("");
    draw();
    sh.footer(
      button("Back", () => done(null)),
      button(confirm, () => {
        const typed = input.value.replace(/\s+/g, " ").trim();
        const why = typed || reason;
        if (!why) return void ($("#reason-error", sh.body).textContent = "Give a reason.");
        done(why);
      }, danger ? "btn btn-danger" : "btn btn-primary", { id: "reason-confirm" }),
    );
  });
}
