// Totals of an order, the service charge and the change due. All amounts are pence.

import { billOf } from "./bill.js";

export { unitPrice, lineTotal, serviceChargeOn } from "./bill.js";

/**
 * Everything the order panel, the payment screens and the receipt show: the bill of
 * bill.js. paid counts what payments have been taken; due is what is still to pay.
 */
export const orderTotals = (order) => billOf(order);

/**
 * Splits cash handed over into what pays the bill and the change to give back.
 * A smaller amount is a part payment: it all goes on the bill, nothing comes back.
 */
export function cashTender(due, tendered) {
  if (!Number.isInteger(tendered) || tendered <= 0) return { amount: 0, change: 0, remaining: due };
  if (tendered >= due) return { amount: due, change: tendered - due, remaining: 0 };
  return { amount: tendered, change: 0, remaining: due - tendered };
}

const NOTES = [500, 1000, 2000, 5000];

/**
 * Quick-tender buttons of the cash screen: the exact amount, then the next round
 * pounds and the banknotes a guest is likely to hand over, without repeats.
 */
export function quickTenders(due) {
  if (due <= 0) return [];
  const out = [due];
  const nextPound = Math.ceil(due / 100) * 100;
  const candidates = [nextPound, Math.ceil(due / 500) * 500, Math.ceil(due / 1000) * 1000, ...NOTES.filter((n) => n > due)];
  for (const c of candidates) if (c > due && !out.includes(c)) out.push(c);
  return out.sort((a, b) => a - b).slice(0, 5);
}
