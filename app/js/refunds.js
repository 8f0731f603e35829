// Refunds of paid orders: the whole order or some of its items, back in cash or to the
// card that paid. An item's refund is what the guest paid for it: its price after
// discounts and its share of the service charge, so refunding every item one by one
// gives back exactly the order's total. Nothing can be refunded twice.

import { activeLines, billOf, unitShares } from "./bill.js";
import { vatSummary } from "./vat.js";

export class RefundError extends Error {}

const refundedQty = (order, lineId) =>
  (order.refunds ?? []).reduce((s, r) => s + r.lines.filter((l) => l.line === lineId).reduce((a, l) => a + l.qty, 0), 0);

/** What of a paid order can still be refunded: [{ id, name, qty }] and the amount. */
export function refundable(order) {
  if (order.status !== "paid") return { lines: [], amount: 0 };
  const bill = billOf(order);
  const lines = activeLines(order)
    .map((l) => ({ id: l.id, name: l.name, qty: l.qty - refundedQty(order, l.id) }))
    .filter((l) => l.qty > 0);
  return { lines, amount: bill.total - bill.refunded };
}

/**
 * The refund of a selection of a paid order: "whole" for everything not yet refunded, or
 * [{ line, qty }]. Gives { lines: [{ line, name, qty, amount, goods, rate }], amount, vat }
 * where goods is the part of amount that VAT is worked on.
 */
export function refundFor(order, selection) {
  if (order.status !== "paid") throw new RefundError(`Order ${order.number} is not paid, so there is nothing to refund.`);
  const left = refundable(order);
  const wanted = selection === "whole" ? left.lines.map((l) => ({ line: l.id, qty: l.qty })) : selection.filter((s) => s.qty > 0);
  if (!wanted.length) throw new RefundError("Choose what to refund.");
  const shares = new Map(unitShares(order).map((s) => [s.id, s]));
  const lines = wanted.map((w) => {
    const open = left.lines.find((l) => l.id === w.line);
    if (!open || !Number.isInteger(w.qty) || w.qty > open.qty) throw new RefundError("That is more than is left to refund on this order.");
    const done = refundedQty(order, w.line);
    const units = shares.get(w.line).units.slice(done, done + w.qty);
    const goods = units.reduce((s, u) => s + u.goods, 0);
    const service = units.reduce((s, u) => s + u.service, 0);
    return { line: w.line, name: open.name, qty: w.qty, amount: goods + service, goods, rate: shares.get(w.line).rate };
  });
  const amount = lines.reduce((s, l) => s + l.amount, 0);
  return { lines, amount, vat: vatSummary(lines.map((l) => ({ rate: l.rate, amount: l.goods }))) };
}

/**
 * How much may go back by each method: cash up to what was paid in cash, a card payment up
 * to its amount; less what was refunded that way before. { cash, cards: [{ reference, max }] }.
 */
export function refundLimits(order) {
  const refunds = order.refunds ?? [];
  const payments = order.payments ?? [];
  const cashPaid = payments.filter((p) => p.method === "cash").reduce((s, p) => s + p.amount, 0);
  const cashBack = refunds.filter((r) => r.method === "cash").reduce((s, r) => s + r.amount, 0);
  const cards = payments
    .filter((p) => p.method === "card" && p.reference)
    .map((p) => ({
      reference: p.reference,
      max: p.amount - refunds.filter((r) => r.method === "card" && r.reference === p.reference).reduce((s, r) => s + r.amount, 0),
    }))
    .filter((c) => c.max > 0);
  return { cash: Math.max(0, cashPaid - cashBack), cards };
}

/**
 * The order with a refund recorded: refund is refundFor's answer with method ("cash" or
 * "card"), reference (the card payment's, for a card refund), id, reason and the approval.
 */
export function withRefund(order, refund) {
  const limits = refundLimits(order);
  if (refund.method === "cash" && refund.amount > limits.cash) throw new RefundError("That is more cash than this order was paid in cash.");
  if (refund.method === "card") {
    const card = limits.cards.find((c) => c.reference === refund.reference);
    if (!card || refund.amount > card.max) throw new RefundError("That is more than the card payment can take back.");
  }
  if (refund.method !== "cash" && refund.method !== "card") throw new RefundError("Choose cash or card for the refund.");
  return { ...order, refunds: [...(order.refunds ?? []), refund], updatedAt: refund.at ?? order.updatedAt };
}
