// X and Z reports. A session runs from one Z report to the next; its number is the Z
// number printed when it closes. An X report reads the session so far and changes
// nothing; a Z report reads it, closes it and opens the next, so the same takings are
// never counted twice.

import { orderTotals, lineTotal } from "./totals.js";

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

export function summarize(orders, session, { kind, now, till, categories = [] }) {
  const mine = orders.filter((o) => o.session === session.number);
  const paid = mine.filter((o) => o.status === "paid");
  const voided = mine.filter((o) => o.status === "void");
  const open = mine.filter((o) => o.status === "open");
  const names = new Map(categories.map((c) => [c.id, c.name]));

  const r = {
    kind,
    session: session.number,
    openedAt: session.openedAt,
    at: now,
    till,
    float: session.float,
    orders: paid.length,
    items: 0,
    sales: 0,
    serviceCharge: 0,
    total: 0,
    cash: { count: 0, amount: 0, tendered: 0, change: 0 },
    card: { count: 0, amount: 0 },
    open: { count: open.length, amount: 0 },
    voids: { count: voided.length, amount: 0 },
    categories: [],
    expectedCash: session.float,
    averageOrder: 0,
  };
  const byCategory = new Map();

  for (const o of paid) {
    const t = orderTotals(o);
    r.items += t.items;
    r.sales += t.subtotal;
    r.serviceCharge += t.serviceCharge;
    r.total += t.total;
    for (const p of o.payments) {
      if (p.method === "cash") {
        r.cash.count += 1;
        r.cash.amount += p.amount;
        r.cash.tendered += p.tendered ?? p.amount;
        r.cash.change += p.change ?? 0;
      } else if (p.method === "card") {
        r.card.count += 1;
        r.card.amount += p.amount;
      }
    }
    for (const l of o.lines) {
      const c = byCategory.get(l.category) ?? { id: l.category, name: names.get(l.category) ?? l.category, qty: 0, amount: 0 };
      c.qty += l.qty;
      c.amount += lineTotal(l);
      byCategory.set(l.category, c);
    }
  }
  // Part payments already in the drawer belong to the session even before the order
  // is settled, so the cash count at an X report matches the drawer.
  for (const o of open) {
    const t = orderTotals(o);
    r.open.amount += t.total;
    for (const p of o.payments) if (p.method === "cash") r.cash.amount += p.amount;
  }
  for (const o of voided) r.voids.amount += orderTotals(o).subtotal;

  r.categories = [...byCategory.values()].sort((a, b) => b.amount - a.amount || a.name.localeCompare(b.name));
  r.expectedCash = session.float + r.cash.amount;
  r.averageOrder = paid.length ? Math.round(r.total / paid.length) : 0;
  return r;
}
