// Order rules. An order is a plain object that is saved whole to the browser's local
// database after every change, so every operation here returns a new order and leaves
// the old one untouched: a failed save never leaves the screen and the store apart.

import { orderTotals, cashTender } from "./totals.js";

export const MAX_QTY = 99;
export const MAX_NOTE = 120;

export function newOrder({ id, number, till, session, now, serviceChargePercent }) {
  return {
    id,
    number,
    till,
    session,
    createdAt: now,
    updatedAt: now,
    status: "open",
    name: "",
    lines: [],
    serviceCharge: serviceChargePercent > 0,
    serviceChargePercent,
    payments: [],
  };
}

/** Lines that went to the kitchen, and every line once money was taken, are fixed. */
export function lineLocked(order, line) {
  return order.status !== "open" || line.sent || order.payments.length > 0;
}

function touched(order, changes, now) {
  return { ...order, ...changes, updatedAt: now ?? order.updatedAt };
}

function sameChoice(a, b) {
  const key = (l) => `${l.item}|${l.modifiers.map((m) => `${m.group}:${m.id}`).join(",")}`;
  return key(a) === key(b);
}

function assertOpen(order) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  if (order.payments.length > 0) throw new Error(`order ${order.number} has payments taken; it can no longer be changed`);
}

/**
 * Adds an item with its chosen modifiers. The same choice again, on a line that has no
 * note and has not gone to the kitchen, raises that line's quantity instead of adding
 * a second line, as staff expect when they tap a drink twice.
 */
export function addItem(order, item, modifiers, { lineId, now, qty = 1 }) {
  assertOpen(order);
  const line = {
    id: lineId,
    item: item.id,
    name: item.name,
    category: item.category,
    station: item.station,
    unitPrice: item.price,
    modifiers: modifiers.map((m) => ({ ...m })),
    qty,
    note: "",
    sent: false,
  };
  const same = order.lines.find((l) => !l.sent && l.note === "" && sameChoice(l, line));
  if (same) return changeQty(order, same.id, Math.min(MAX_QTY, same.qty + qty) - same.qty, now);
  return touched(order, { lines: [...order.lines, line] }, now);
}

function mapLine(order, lineId, fn, now) {
  assertOpen(order);
  const line = order.lines.find((l) => l.id === lineId);
  if (!line) throw new Error(`no line ${lineId} on order ${order.number}`);
  if (lineLocked(order, line)) throw new Error(`${line.name} has gone to the kitchen and cannot be changed`);
  const next = fn(line);
  const lines = next === null ? order.lines.filter((l) => l.id !== lineId) : order.lines.map((l) => (l.id === lineId ? next : l));
  return touched(order, { lines }, now);
}

/** Changes a line's quantity by delta; at zero the line goes. */
export function changeQty(order, lineId, delta, now) {
  return mapLine(order, lineId, (l) => {
    const qty = Math.min(MAX_QTY, l.qty + delta);
    return qty <= 0 ? null : { ...l, qty };
  }, now);
}

export function removeLine(order, lineId, now) {
  return mapLine(order, lineId, () => null, now);
}

export function setLineNote(order, lineId, note, now) {
  const clean = String(note).replace(/\s+/g, " ").trim().slice(0, MAX_NOTE);
  return mapLine(order, lineId, (l) => ({ ...l, note: clean }), now);
}

export function setOrderName(order, name, now) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  return touched(order, { name: String(name).replace(/\s+/g, " ").trim().slice(0, 30) }, now);
}

/** Takes the service charge off (or puts it back) before any money is taken. */
export function setServiceCharge(order, on, now) {
  assertOpen(order);
  if (on && !(order.serviceChargePercent > 0)) return order;
  return touched(order, { serviceCharge: Boolean(on) }, now);
}

/** The lines not yet sent to the kitchen, marked as sent; and which ones they were. */
export function markSent(order, now) {
  const sending = order.lines.filter((l) => !l.sent);
  if (sending.length === 0) return { order, sent: [] };
  const lines = order.lines.map((l) => (l.sent ? l : { ...l, sent: true }));
  return { order: touched(order, { lines }, now), sent: sending };
}

function settle(order, payment, now) {
  const payments = [...order.payments, payment];
  const next = { ...order, payments, updatedAt: now };
  if (orderTotals(next).due === 0) return { ...next, status: "paid", paidAt: now };
  return next;
}

/** Records cash handed over. Gives the order and the change to hand back. */
export function payCash(order, tendered, now) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  if (order.lines.length === 0) throw new Error("the order is empty");
  const { due } = orderTotals(order);
  const t = cashTender(due, tendered);
  if (t.amount === 0) throw new Error("no cash was entered");
  return { order: settle(order, { method: "cash", amount: t.amount, tendered, change: t.change, at: now }, now), change: t.change };
}

/** Records an approved card payment of amount pence (the terminal's own reference kept). */
export function payCard(order, amount, reference, now) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  const { due } = orderTotals(order);
  if (!Number.isInteger(amount) || amount <= 0 || amount > due) throw new Error(`a card payment of ${amount}p does not fit the ${due}p due`);
  return settle(order, { method: "card", amount, reference: String(reference ?? ""), at: now }, now);
}

/** Voids an order that has taken no money. Sent lines stay on it, for the report. */
export function voidOrder(order, reason, now) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  if (order.payments.length > 0) throw new Error("an order with payments cannot be voided");
  return { ...order, status: "void", voidedAt: now, voidReason: String(reason ?? "").slice(0, 80), updatedAt: now };
}
