// Split bills: by items (each guest pays for what they had) or in equal shares. Each part
// is paid on its own, in cash or by card, and the parts always add up to the order's total
// to the penny: shares of an equal split differ by a penny at most, and in a split by
// items every unit carries its own share of discounts and service charge.

import { activeLines, billOf, unitShares } from "./bill.js";
import { equalShares } from "./shares.js";

export const MAX_PARTS = 20;

export class SplitError extends Error {}

function assertSplittable(order) {
  if (order.status !== "open") throw new SplitError(`Order ${order.number} is ${order.status}.`);
  if ((order.payments ?? []).length) throw new SplitError("A payment has been taken, so the bill can no longer be split.");
}

/** The order split into n equal shares. */
export function splitEqually(order, n, now) {
  assertSplittable(order);
  if (!Number.isInteger(n) || n < 2 || n > MAX_PARTS) throw new SplitError(`Split into 2 to ${MAX_PARTS} shares.`);
  const parts = Array.from({ length: n }, (_, i) => ({ id: `p${i + 1}`, label: `Share ${i + 1} of ${n}` }));
  return { ...order, split: { kind: "equal", parts }, updatedAt: now };
}

/**
 * The order split by items. groups: one list per part of { line, qty }, together holding
 * every unit of every line exactly once. Parts left empty are dropped.
 */
export function splitByItems(order, groups, now) {
  assertSplittable(order);
  const want = new Map(billOf(order).lines.map((l) => [l.id, 0]));
  const qtyOf = new Map(activeLines(order).map((l) => [l.id, l.qty]));
  const kept = groups.map((g) => g.filter((u) => u.qty > 0)).filter((g) => g.length);
  for (const g of kept) {
    for (const u of g) {
      if (!want.has(u.line) || !Number.isInteger(u.qty)) throw new SplitError("A part names an item that is not on the order.");
      want.set(u.line, want.get(u.line) + u.qty);
    }
  }
  for (const [line, n] of want) {
    if (n !== qtyOf.get(line)) throw new SplitError("Put every item into one of the parts before paying.");
  }
  if (kept.length < 2 || kept.length > MAX_PARTS) throw new SplitError(`Split into 2 to ${MAX_PARTS} parts.`);
  const parts = kept.map((g, i) => ({ id: `p${i + 1}`, label: `Guest ${i + 1}`, units: g.map((u) => ({ line: u.line, qty: u.qty })) }));
  return { ...order, split: { kind: "items", parts }, updatedAt: now };
}

/** The split taken off again, while nothing has been paid. */
export function unsplit(order, now) {
  assertSplittable(order);
  return { ...order, split: null, updatedAt: now };
}

/**
 * The parts of a split order with what each costs, what has been paid towards it and
 * what it still owes: [{ id, label, amount, paid, due, units? }]. An order that is not
 * split gives an empty list.
 */
export function partsOf(order, bill = billOf(order)) {
  const split = order.split;
  if (!split) return [];
  let amounts;
  if (split.kind === "equal") {
    amounts = equalShares(bill.total, split.parts.length);
  } else {
    const shares = new Map(unitShares(order, bill).map((s) => [s.id, { units: s.units, next: 0 }]));
    amounts = split.parts.map((p) => {
      let sum = 0;
      for (const u of p.units) {
        const s = shares.get(u.line);
        if (!s) continue;
        for (const unit of s.units.slice(s.next, s.next + u.qty)) sum += unit.goods + unit.service;
        s.next += u.qty;
      }
      return sum;
    });
  }
  return split.parts.map((p, i) => {
    const paid = (order.payments ?? []).filter((pay) => pay.part === p.id).reduce((s, pay) => s + pay.amount, 0);
    return { ...p, amount: amounts[i], paid, due: Math.max(0, amounts[i] - paid) };
  });
}
