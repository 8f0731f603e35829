// Refunding a paid order: the whole order or some of its items, back in cash or to the
// card that paid, with a reason. The amount shown is what goes back.

import { h } from "../dom.js";
import { sheet, ask, button, chips } from "./sheet.js";
import { refundable, refundFor, refundLimits } from "../refunds.js";
import { orderLabel } from "../receipt.js";

const REASONS = ["Food complaint", "Wrong order", "Charged twice", "Guest unhappy"];
let refundSheet;

/** Gives { selection, method, reference, reason, amount } or null. */
export function askRefund({ order, money }) {
  const sh = (refundSheet ??= sheet({ title: "Refund", id: "refund-dialog" }));
  const left = refundable(order);
  const limits = refundLimits(order);
  return ask(sh, (done) => {
    let whole = true;
    const qty = new Map(left.lines.map((l) => [l.id, 0]));
    let method = null;
    let reason = REASONS[0];
    const selection = () => (whole ? "whole" : [...qty].map(([line, q]) => ({ line, qty: q })).filter((s) => s.qty > 0));
    const draw = () => {
      let amount = 0;
      try {
        amount = refundFor(order, selection()).amount;
      } catch {
        amount = 0;
      }
      const card = limits.cards.find((c) => c.max >= amount);
      const methods = [["cash", "Cash"], ...(card ? [["card", "Back to the card"]] : [])].filter(([m]) => m !== "cash" || limits.cash >= amount);
      if (!methods.some(([m]) => m === method)) method = methods[0]?.[0] ?? null;
      sh.fill(
        chips([[true, "Whole order"], [false, "Choose items"]], whole, (w) => { whole = w; draw(); }, { label: "What to refund" }),
        whole ? null : h("ul", { class: "refund-lines" }, left.lines.map((l) =>
          h("li", {},
            h("span", {}, l.name),
            h("div", { class: "stepper" },
              h("button", { type: "button", class: "qty-btn small", "aria-label": `One ${l.name} fewer`, disabled: qty.get(l.id) === 0, onclick: () => { qty.set(l.id, qty.get(l.id) - 1); draw(); } }, "−"),
              h("output", { class: "stepper-value", "aria-label": `${l.name} to refund` }, `${qty.get(l.id)} of ${l.qty}`),
              h("button", { type: "button", class: "qty-btn small", "aria-label": `One ${l.name} more`, disabled: qty.get(l.id) >= l.qty, onclick: () => { qty.set(l.id, qty.get(l.id) + 1); draw(); } }, "+"))))),
        h("p", { class: "refund-amount" }, "To refund: ", h("strong", { id: "refund-amount" }, money(amount))),
        h("p", { class: "field-label" }, "How"),
        methods.length ? chips(methods, method, (m) => { method = m; draw(); }, { label: "How to refund" }) : h("p", { class: "form-error" }, "This amount cannot go back the way the order was paid; refund fewer items."),
        h("p", { class: "field-label" }, "Reason"),
        chips(REASONS, reason, (r) => { reason = r; draw(); }, { label: "Reason" }),
      );
      sh.footer(
        button("Back", () => done(null)),
        button(`Refund ${money(amount)}`, () => done({ selection: selection(), method, reference: method === "card" ? card.reference : undefined, reason, amount }), "btn btn-danger", { id: "refund-confirm", disabled: !amount || !method }),
      );
    };
    sh.sub(`Order ${orderLabel(order.number)} · ${money(left.amount)} left to refund`);
    draw();
  });
}
