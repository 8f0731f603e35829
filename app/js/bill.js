// The bill of an order: what each line costs after its discounts, the order's discount
// spread over the lines, the service charge, the VAT in it by rate, what has been paid
// and what is still due. Every screen, receipt, split and refund works from this one
// reckoning, so they can never disagree by a penny. All amounts are pence.

import { discountOff } from "./discounts.js";
import { allocate, percentOf } from "./shares.js";
import { vatSummary } from "./vat.js";

/** Price of one unit of a line: the item's price plus its modifiers, never below zero. */
export function unitPrice(line) {
  const mods = (line.modifiers ?? []).reduce((sum, m) => sum + m.price, 0);
  return Math.max(0, line.unitPrice + mods);
}

export const lineTotal = (line) => unitPrice(line) * line.qty;

/**
 * Service charge on a subtotal at a percentage with up to two decimals (12.5 %).
 * Worked in hundredths of a percent so that 12.5 % of 1,234p is exactly 154.25p,
 * then rounded half up to 154p: the guest is never charged a fraction of a penny more.
 */
export function serviceChargeOn(subtotal, percent) {
  if (!(percent > 0) || subtotal <= 0) return 0;
  return percentOf(subtotal, percent);
}

/** The rate for lines saved before lines carried their own: the UK standard rate. */
export const DEFAULT_VAT_RATE = 20;

/** Lines that count: a sent line taken off the order stays on it, for the record, but costs nothing. */
export const activeLines = (order) => order.lines.filter((l) => !l.removed);

export const lineRate = (line) => line.vatRate ?? DEFAULT_VAT_RATE;

/**
 * The bill of an order:
 *   items, gross (lines before discounts), lineDiscounts, orderDiscount, discount (both),
 *   subtotal (after discounts), serviceCharge, serviceChargePercent, total,
 *   vat [{ rate, gross, net, vat }], paid, tips, change, due, refunded,
 *   lines [{ id, gross, lineDiscount, discount, amount, rate }] in the order of the active lines
 *   (discount includes the line's share of the order's discount).
 * The service charge is worked on the subtotal after discounts. An optional service charge
 * is outside the scope of VAT; an order may name serviceChargeVatRate when it is not.
 */
export function billOf(order) {
  const lines = activeLines(order);
  const rows = lines.map((l) => {
    const gross = lineTotal(l);
    const off = discountOff(l.discount, gross);
    return { id: l.id, gross, lineOff: off, after: gross - off, rate: lineRate(l) };
  });
  const beforeOrderDiscount = rows.reduce((s, r) => s + r.after, 0);
  const orderDiscount = discountOff(order.discount, beforeOrderDiscount);
  const shares = allocate(orderDiscount, rows.map((r) => r.after));
  const billLines = rows.map((r, i) => ({ id: r.id, gross: r.gross, lineDiscount: r.lineOff, discount: r.lineOff + shares[i], amount: r.after - shares[i], rate: r.rate }));

  const gross = rows.reduce((s, r) => s + r.gross, 0);
  const lineDiscounts = rows.reduce((s, r) => s + r.lineOff, 0);
  const subtotal = beforeOrderDiscount - orderDiscount;
  const percent = order.serviceCharge ? order.serviceChargePercent : 0;
  const serviceCharge = serviceChargeOn(subtotal, percent);
  const total = subtotal + serviceCharge;
  const payments = order.payments ?? [];
  const paid = payments.reduce((s, p) => s + p.amount, 0);
  return {
    items: lines.reduce((s, l) => s + l.qty, 0),
    gross,
    lineDiscounts,
    orderDiscount,
    discount: lineDiscounts + orderDiscount,
    subtotal,
    serviceCharge,
    serviceChargePercent: percent,
    total,
    vat: vatSummary([...billLines.map((l) => ({ rate: l.rate, amount: l.amount })), { rate: order.serviceChargeVatRate ?? null, amount: serviceCharge }]),
    paid,
    tips: payments.reduce((s, p) => s + (p.tip ?? 0), 0),
    change: payments.reduce((s, p) => s + (p.change ?? 0), 0),
    due: Math.max(0, total - paid),
    refunded: (order.refunds ?? []).reduce((s, r) => s + r.amount, 0),
    lines: billLines,
  };
}

/**
 * Each active line's part of the total, unit by unit: { id, qty, rate, units: [{ goods,
 * service }] }, where goods is the unit's price after discounts (the part VAT is worked on)
 * and service its share of the service charge. Summed over every unit of every line they
 * give the total exactly; splits by item and refunds by line take their amounts from here.
 */
export function unitShares(order, bill = billOf(order)) {
  const lines = activeLines(order);
  const service = allocate(bill.serviceCharge, bill.lines.map((l) => l.amount));
  return bill.lines.map((l, i) => {
    const ones = Array(lines[i].qty).fill(1);
    const goods = allocate(l.amount, ones);
    const sc = allocate(service[i], ones);
    return { id: l.id, qty: lines[i].qty, rate: l.rate, units: goods.map((g, k) => ({ goods: g, service: sc[k] })) };
  });
}
