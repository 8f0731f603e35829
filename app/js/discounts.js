// Discounts: a percentage or an amount off one line or off the whole order, always with a
// reason, and never more than what it is taken off.

import { percentOf } from "./shares.js";

export const MAX_REASON = 60;

/**
 * Checks a discount as staff enter it: { kind: "percent", value: 10 } (up to two
 * decimals, above 0 and at most 100) or { kind: "amount", value: 250 } (pence), with a
 * reason. Gives { ok, discount, message }; message is a sentence for staff.
 */
export function checkDiscount({ kind, value, reason }) {
  const why = String(reason ?? "").replace(/\s+/g, " ").trim().slice(0, MAX_REASON);
  if (kind === "percent") {
    if (typeof value !== "number" || !(value > 0) || value > 100 || Math.round(value * 100) !== value * 100) {
      return { ok: false, message: "A percentage discount is more than 0 and at most 100, with at most two decimals." };
    }
  } else if (kind === "amount") {
    if (!Number.isInteger(value) || value <= 0) return { ok: false, message: "Enter the amount to take off." };
  } else {
    return { ok: false, message: "Choose a percentage or an amount." };
  }
  if (!why) return { ok: false, message: "Give a reason for the discount." };
  return { ok: true, discount: { kind, value, reason: why } };
}

/** What a discount takes off base pence: never more than base, never below zero. */
export function discountOff(discount, base) {
  if (!discount || base <= 0) return 0;
  const off = discount.kind === "percent" ? percentOf(base, discount.value) : discount.value;
  return Math.max(0, Math.min(base, off));
}

/** The discount as staff read it: "10% off" or "£2.50 off" (money formats the pence). */
export function discountLabel(discount, money) {
  return discount.kind === "percent" ? `${discount.value}% off` : `${money(discount.value)} off`;
}
