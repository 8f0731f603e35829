// Order rules. An order is a plain object that is saved whole to the browser's local
// database after every change, so every operation here returns a new order and leaves
// the old one untouched: a failed save never leaves the screen and the store apart.
//
// Who did what is kept on the order: who opened it (staff), who added each line (by),
// who took each payment (by), and for the actions that need a manager the approval
// record of staff.js ({ by, byName, approvedBy, approvedByName, at }).

import { orderTotals, cashTender } from "./totals.js";
import { partsOf } from "./split.js";
import { activeLines } from "./bill.js";

export const MAX_QTY = 99;
export const MAX_NOTE = 120;
export const MAX_REASON = 80;

export function newOrder({ id, number, till, session, now, serviceChargePercent, staff = null, table = null }) {
  return {
    id,
    number,
    till,
    session,
    createdAt: now,
    updatedAt: now,
    status: "open",
    name: table ? table.name : "",
    table: table ? table.id : null,
    staff: staff ? { id: staff.id, name: staff.name } : null,
    lines: [],
    serviceCharge: serviceChargePercent > 0,
    serviceChargePercent,
    discount: null,
    split: null,
    courseAway: 0,
    payments: [],
  };
}

/** Lines that went to the kitchen, and every line once money was taken, are fixed. */
export function lineLocked(order, line) {
  return order.status !== "open" || line.sent || Boolean(line.removed) || order.payments.length > 0;
}

// A change to what is on the order undoes a split that nothing has been paid towards yet.
function touched(order, changes, now) {
  return { ...order, split: null, ...changes, updatedAt: now ?? order.updatedAt };
}

function sameChoice(a, b) {
  const key = (l) => `${l.item}|${l.seat ?? ""}|${l.course ?? 0}|${l.modifiers.map((m) => `${m.group}:${m.id}`).join(",")}`;
  return key(a) === key(b);
}

function assertOpen(order) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  if (order.payments.length > 0) throw new Error(`order ${order.number} has payments taken; it can no longer be changed`);
}

const clean = (text, max) => String(text ?? "").replace(/\s+/g, " ").trim().slice(0, max);

function needReason(reason) {
  const why = clean(reason, MAX_REASON);
  if (!why) throw new Error("a reason is needed");
  return why;
}

/**
 * Adds an item with its chosen modifiers. The same choice again, on a line that has no
 * note and has not gone to the kitchen, raises that line's quantity instead of adding
 * a second line, as staff expect when they tap a drink twice.
 */
export function addItem(order, item, modifiers, { lineId, now, qty = 1, seat = null, by = null }) {
  assertOpen(order);
  const line = {
    id: lineId,
    item: item.id,
    name: item.name,
    category: item.category,
    station: item.station,
    unitPrice: item.price,
    vatRate: item.vatRate,
    course: item.course ?? 0,
    seat,
    modifiers: modifiers.map((m) => ({ ...m })),
    qty,
    note: "",
    sent: false,
    by,
  };
  const same = order.lines.find((l) => !l.sent && !l.removed && l.note === "" && !l.discount && !l.priceOverride && sameChoice(l, line));
  if (same) return changeQty(order, same.id, Math.min(MAX_QTY, same.qty + qty) - same.qty, now);
  return touched(order, { lines: [...order.lines, line] }, now);
}

function findLine(order, lineId) {
  const line = order.lines.find((l) => l.id === lineId);
  if (!line) throw new Error(`no line ${lineId} on order ${order.number}`);
  return line;
}

function mapLine(order, lineId, fn, now) {
  assertOpen(order);
  const line = findLine(order, lineId);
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
  return mapLine(order, lineId, (l) => ({ ...l, note: clean(note, MAX_NOTE) }), now);
}

/** The seat a line is for (1 and up), or null for the table as a whole. */
export function setLineSeat(order, lineId, seat, now) {
  if (seat !== null && (!Number.isInteger(seat) || seat < 1 || seat > 40)) throw new Error("a seat is a number from 1 to 40");
  return mapLine(order, lineId, (l) => ({ ...l, seat }), now);
}

/** The course a line goes with (0: straight away). */
export function setLineCourse(order, lineId, course, now) {
  if (!Number.isInteger(course) || course < 0 || course > 9) throw new Error("not a course");
  return mapLine(order, lineId, (l) => ({ ...l, course }), now);
}

export function setOrderName(order, name, now) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  return { ...order, name: clean(name, 30), updatedAt: now };
}

/** Puts the order on a table of the floor plan (or takes it off with null). */
export function setTable(order, table, now) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  return { ...order, table: table ? table.id : null, name: table ? table.name : order.name, updatedAt: now };
}

/** Takes the service charge off (or puts it back) before any money is taken. */
export function setServiceCharge(order, on, now) {
  assertOpen(order);
  if (on && !(order.serviceChargePercent > 0)) return order;
  return touched(order, { serviceCharge: Boolean(on) }, now);
}

/**
 * Takes a line that has gone to the kitchen off the order, with a reason and a manager's
 * approval. It stays on the order, marked removed, so the report lists it and the kitchen
 * can be told; it no longer costs anything.
 */
export function removeSentLine(order, lineId, reason, approval, now) {
  assertOpen(order);
  const line = findLine(order, lineId);
  if (line.removed) throw new Error(`${line.name} has already been taken off`);
  if (!line.sent) throw new Error(`${line.name} has not gone to the kitchen; remove it instead`);
  const removed = { reason: needReason(reason), ...approval };
  return touched(order, { lines: order.lines.map((l) => (l.id === lineId ? { ...l, removed } : l)) }, now);
}

/** A discount ({ kind, value, reason } of discounts.js) on one line, with its approval; null takes it off. */
export function setLineDiscount(order, lineId, discount, approval, now) {
  assertOpen(order);
  const line = findLine(order, lineId);
  if (line.removed) throw new Error(`${line.name} has been taken off the order`);
  const next = discount ? { ...discount, ...approval } : null;
  return touched(order, { lines: order.lines.map((l) => (l.id === lineId ? { ...l, discount: next } : l)) }, now);
}

/** A discount on the whole order, with its approval; null takes it off. */
export function setOrderDiscount(order, discount, approval, now) {
  assertOpen(order);
  return touched(order, { discount: discount ? { ...discount, ...approval } : null }, now);
}

/** A new price for one unit of a line (before its modifiers), with a reason and a manager's approval. */
export function overridePrice(order, lineId, price, reason, approval, now) {
  assertOpen(order);
  if (!Number.isInteger(price) || price < 0 || price > 10_000_000) throw new Error("a price is a whole number of pence");
  const line = findLine(order, lineId);
  if (line.removed) throw new Error(`${line.name} has been taken off the order`);
  const from = line.priceOverride?.from ?? line.unitPrice;
  const priceOverride = { from, to: price, reason: needReason(reason), ...approval };
  return touched(order, { lines: order.lines.map((l) => (l.id === lineId ? { ...l, unitPrice: price, priceOverride } : l)) }, now);
}

/**
 * Marks lines as sent to the kitchen: the given ids, or every line not yet sent. away is
 * the course the kitchen has now been told to cook up to. Gives the order and the lines sent.
 */
export function markSent(order, now, { lines: ids = null, away = order.courseAway ?? 0 } = {}) {
  const pick = (l) => !l.sent && !l.removed && (ids === null || ids.includes(l.id));
  const sending = order.lines.filter(pick);
  if (sending.length === 0) return { order: away !== (order.courseAway ?? 0) ? { ...order, courseAway: away, updatedAt: now } : order, sent: [] };
  const lines = order.lines.map((l) => (pick(l) ? { ...l, sent: true, sentAt: now } : l));
  return { order: { ...order, lines, courseAway: Math.max(away, order.courseAway ?? 0), updatedAt: now }, sent: sending };
}

/** Notes that the bill was printed, for the table's status. */
export function markBillPrinted(order, now) {
  return order.status === "open" ? { ...order, billPrintedAt: now, updatedAt: now } : order;
}

function settle(order, payment, now) {
  const payments = [...order.payments, payment];
  const next = { ...order, payments, updatedAt: now };
  if (orderTotals(next).due === 0) return { ...next, status: "paid", paidAt: now };
  return next;
}

/** What a payment may pay: the part of a split bill it is for, or what the whole order still owes. */
function dueFor(order, part) {
  if (!order.split) {
    if (part) throw new Error("this bill is not split");
    return orderTotals(order).due;
  }
  const p = partsOf(order).find((x) => x.id === part);
  if (!p) throw new Error("choose which part of the split bill is being paid");
  if (p.due === 0) throw new Error(`${p.label} is already paid`);
  return p.due;
}

function assertPayable(order) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  if (activeLines(order).length === 0) throw new Error("the order is empty");
}

/** Records cash handed over. Gives the order and the change to hand back. */
export function payCash(order, tendered, now, { part = null, by = null } = {}) {
  assertPayable(order);
  const due = dueFor(order, part);
  const t = cashTender(due, tendered);
  if (t.amount === 0) throw new Error("no cash was entered");
  const payment = { method: "cash", amount: t.amount, tendered, change: t.change, at: now, by, ...(part ? { part } : {}) };
  return { order: settle(order, payment, now), change: t.change };
}

/**
 * Records an approved card payment: amount pence towards the bill (or the part) and a tip
 * on top, both taken on the card together. The terminal's own reference is kept for a
 * later refund; it is never printed for the guest.
 */
export function payCard(order, amount, reference, now, { part = null, tip = 0, by = null } = {}) {
  assertPayable(order);
  const due = dueFor(order, part);
  if (!Number.isInteger(amount) || amount <= 0 || amount > due) throw new Error(`a card payment of ${amount}p does not fit the ${due}p due`);
  if (!Number.isInteger(tip) || tip < 0) throw new Error("a tip is a whole number of pence");
  const payment = { method: "card", amount, tip, reference: String(reference ?? ""), at: now, by, ...(part ? { part } : {}) };
  return settle(order, payment, now);
}

/** Voids an order that has taken no money, with a manager's approval. Sent lines stay on it, for the report. */
export function voidOrder(order, reason, now, approval = {}) {
  if (order.status !== "open") throw new Error(`order ${order.number} is ${order.status}`);
  if (order.payments.length > 0) throw new Error("an order with payments cannot be voided");
  return { ...order, status: "void", voidedAt: now, voidReason: clean(reason, MAX_REASON), voidApproval: approval, updatedAt: now };
}
