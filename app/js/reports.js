// X and Z reports. A session runs from one Z report to the next; its number is the Z
// number printed when it closes. An X report reads the session so far and changes
// nothing; a Z report reads it, closes it and opens the next, so the same takings are
// never counted twice.

import { orderTotals, lineTotal } from "./totals.js";
import { addVatSummaries } from "./vat.js";

export function firstSession(now, float) {
  return { number: 1, openedAt: now, float };
}

/** The session that follows a Z report; the float is the one set for the new day. */
export function nextSession(session, now, float) {
  return { number: session.number + 1, openedAt: now, float };
}

/** A Z report needs every order of the session settled or voided first. */
export function zBlockers(orders, session) {
  return orders.filter((o) => o.session === session.number && o.status === "open");
}

const who = (rec) => ({ byName: rec?.byName ?? "", approvedByName: rec?.approvedByName ?? "" });

/** Every discount of an order, line by line and on the whole order, with what each took off. */
function discountsOf(order, bill) {
  const own = new Map(bill.lines.map((l) => [l.id, l.lineDiscount]));
  const out = order.lines
    .filter((l) => l.discount && !l.removed)
    .map((l) => ({ order: order.number, what: l.name, discount: l.discount, amount: own.get(l.id) ?? 0, reason: l.discount.reason, ...who(l.discount) }));
  if (order.discount) out.push({ order: order.number, what: "Whole order", discount: order.discount, amount: bill.orderDiscount, reason: order.discount.reason, ...who(order.discount) });
  return out;
}

/**
 * The X or Z report of a session: what it sold and took, by VAT rate, by payment type and
 * by member of staff; every discount, void, taken-off item, refund and "no sale" counted
 * and listed; the cash the drawer should hold against what was counted (at a Z).
 * events are the till's records of refunds and drawer openings ({ kind, session, ... }).
 */
export function summarize(orders, session, { kind, now, till, categories = [], events = [], counted = null }) {
  const mine = orders.filter((o) => o.session === session.number);
  const paid = mine.filter((o) => o.status === "paid");
  const voided = mine.filter((o) => o.status === "void");
  const open = mine.filter((o) => o.status === "open");
  const names = new Map(categories.map((c) => [c.id, c.name]));
  const happened = events.filter((e) => e.session === session.number);

  const r = {
    kind,
    session: session.number,
    openedAt: session.openedAt,
    at: now,
    till,
    float: session.float,
    orders: paid.length,
    items: 0,
    gross: 0,
    sales: 0,
    serviceCharge: 0,
    total: 0,
    tips: 0,
    vat: [],
    cash: { count: 0, amount: 0, tendered: 0, change: 0, refunded: 0 },
    card: { count: 0, amount: 0, tips: 0, refunded: 0 },
    staff: [],
    discounts: { count: 0, amount: 0, list: [] },
    voids: { count: 0, amount: 0, list: [] },
    refunds: { count: 0, amount: 0, list: [], vat: [] },
    noSales: { count: 0, list: [] },
    open: { count: open.length, amount: 0 },
    categories: [],
    expectedCash: session.float,
    counted: null,
    difference: null,
    netTakings: 0,
    averageOrder: 0,
  };
  const byCategory = new Map();
  const byStaff = new Map();
  const staffRow = (s) => {
    const key = s?.id ?? "";
    if (!byStaff.has(key)) byStaff.set(key, { id: key, name: s?.name ?? "No one signed in", orders: 0, sales: 0, tips: 0 });
    return byStaff.get(key);
  };
  const vats = [];

  for (const o of paid) {
    const t = orderTotals(o);
    r.items += t.items;
    r.gross += t.gross;
    r.sales += t.subtotal;
    r.serviceCharge += t.serviceCharge;
    r.total += t.total;
    r.tips += t.tips;
    vats.push(t.vat);
    const st = staffRow(o.staff);
    st.orders += 1;
    st.sales += t.total;
    st.tips += t.tips;
    for (const p of o.payments) {
      if (p.method === "cash") {
        r.cash.count += 1;
        r.cash.amount += p.amount;
        r.cash.tendered += p.tendered ?? p.amount;
        r.cash.change += p.change ?? 0;
      } else if (p.method === "card") {
        r.card.count += 1;
        r.card.amount += p.amount;
        r.card.tips += p.tip ?? 0;
      }
    }
    const amounts = new Map(t.lines.map((l) => [l.id, l.amount]));
    for (const l of o.lines) {
      if (l.removed) continue;
      const c = byCategory.get(l.category) ?? { id: l.category, name: names.get(l.category) ?? l.category, qty: 0, amount: 0 };
      c.qty += l.qty;
      c.amount += amounts.get(l.id) ?? 0;
      byCategory.set(l.category, c);
    }
    for (const d of discountsOf(o, t)) r.discounts.list.push(d);
  }
  // Part payments already in the drawer belong to the session even before the order
  // is settled, so the cash count at an X report matches the drawer.
  for (const o of open) {
    const t = orderTotals(o);
    r.open.amount += t.total;
    for (const p of o.payments) if (p.method === "cash") r.cash.amount += p.amount;
  }
  for (const o of voided) {
    const amount = orderTotals(o).subtotal;
    r.voids.list.push({ order: o.number, what: "Whole order", qty: null, amount, reason: o.voidReason ?? "", ...who(o.voidApproval) });
  }
  for (const o of mine) {
    for (const l of o.lines) {
      if (!l.removed) continue;
      r.voids.list.push({ order: o.number, what: l.name, qty: l.qty, amount: lineTotal(l), reason: l.removed.reason, ...who(l.removed) });
    }
  }
  for (const e of happened) {
    if (e.kind === "refund") {
      r.refunds.list.push({ order: e.orderNumber, amount: e.amount, method: e.method, what: e.lines.map((l) => `${l.qty} x ${l.name}`).join(", "), reason: e.reason, ...who(e) });
      if (e.method === "cash") r.cash.refunded += e.amount;
      else r.card.refunded += e.amount;
      r.refunds.vat.push(e.vat ?? []);
    } else if (e.kind === "no-sale") {
      r.noSales.list.push({ at: e.at, reason: e.reason ?? "", ...who(e) });
    }
  }

  r.vat = addVatSummaries(vats);
  r.refunds.vat = addVatSummaries(r.refunds.vat);
  r.discounts.count = r.discounts.list.length;
  r.discounts.amount = r.discounts.list.reduce((s, d) => s + d.amount, 0);
  r.voids.count = r.voids.list.length;
  r.voids.amount = r.voids.list.reduce((s, v) => s + v.amount, 0);
  r.refunds.count = r.refunds.list.length;
  r.refunds.amount = r.refunds.list.reduce((s, x) => s + x.amount, 0);
  r.noSales.count = r.noSales.list.length;
  r.staff = [...byStaff.values()].sort((a, b) => b.sales - a.sales || a.name.localeCompare(b.name));
  r.categories = [...byCategory.values()].sort((a, b) => b.amount - a.amount || a.name.localeCompare(b.name));
  r.expectedCash = session.float + r.cash.amount - r.cash.refunded;
  if (Number.isInteger(counted)) {
    r.counted = counted;
    r.difference = counted - r.expectedCash;
  }
  r.netTakings = r.total - r.refunds.amount;
  r.averageOrder = paid.length ? Math.round(r.total / paid.length) : 0;
  return r;
}
