// A tip on a card payment, asked before the card goes on the terminal: no tip, one of the
// venue's percentages of the bill, or another amount.

import { h } from "../dom.js";
import { sheet, ask, button } from "./sheet.js";
import { percentOf } from "../shares.js";
import { askAmount } from "./amount.js";

let tipSheet;

/** Gives the tip in pence (0 for none), or null when the payment is not to be taken. */
export function askTip({ due, percents, money }) {
  const sh = (tipSheet ??= sheet({ title: "Add a tip?", size: "narrow", id: "tip-dialog" }));
  return ask(sh, (done) => {
    sh.sub(`Bill ${money(due)}`);
    sh.fill(
      h("div", { class: "tip-options" },
        h("button", { type: "button", class: "tip-btn tip-none", id: "tip-none", onclick: () => done(0) }, h("strong", {}, "No tip"), h("span", {}, money(due))),
        percents.map((p) => {
          const tip = percentOf(due, p);
          return h("button", { type: "button", class: "tip-btn", onclick: () => done(tip) }, h("strong", {}, `${p}%`), h("span", {}, `+${money(tip)}`));
        }),
        h("button", { type: "button", class: "tip-btn", onclick: async () => {
          const other = await askAmount({ title: "Tip", intro: `On a bill of ${money(due)}`, confirm: "Add tip", money });
          done(other);
        } }, h("strong", {}, "Other"), h("span", {}, "amount"))),
    );
    sh.footer(button("Cancel payment", () => done(null)));
  });
}
