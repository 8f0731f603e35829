// Totals of an order, the service charge and the change due. All amounts are pence.

/** Price of one unit of a line: the item's price plus its modifiers, never below zero. */
export function unitPrice(line) {
  const mods = (line.modifiers ?? []).reduce((sum, m) => sum + m.price, 0);
  return Math.max(0, line.unitPrice + mods);
}

export function lineTotal(line) {
  return unitPrice(line) * line.qty;
}

/**
 * Service charge on a subtotal at a percentage with up to two decimals (12.5 %).
 * Worked in hundredths of a percent so that 12.5 % of 1,234p is exactly 154.25p,
 * then rounded half up to 154p: the guest is never charged a fraction of a penny more.
 */
export function serviceChargeOn(subtotal, percent) {
  if (!(percent > 0) || subtotal <= 0) return 0;
  const basisPoints = Math.round(percent * 100);
  return Math.floor((subtotal * basisPoints + 5000) / 10000);
}

/**
 * Everything the order panel, the payment screens and the receipt show.
 * paid counts what payments have been taken; due is what is still to pay.
 */
export function orderTotals(order) {
  const subtotal = order.lines.reduce((sum, l) => sum + lineTotal(l), 0);
  const items = order.lines.reduce((sum, l) => sum + l.qty, 0);
  const percent = order.serviceCharge ? order.serviceChargePercent : 0;
  const serviceCharge = serviceChargeOn(subtotal, percent);
  const total = subtotal + serviceCharge;
  const paid = (order.payments ?? []).reduce((sum, p) => sum + p.amount, 0);
  const change = (order.payments ?? []).reduce((sum, p) => sum + (p.change ?? 0), 0);
  return { items, subtotal, serviceCharge, serviceChargePercent: percent, total, paid, due: Math.max(0, total - paid), change };
}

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
