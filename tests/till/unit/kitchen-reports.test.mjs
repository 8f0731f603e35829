import { test } from "node:test";
import assert from "node:assert/strict";
import * as K from "../../../app/js/kitchen.js";
import * as O from "../../../app/js/order.js";
import { checkModifiers } from "../../../app/js/menu.js";
import { summarize, zBlockers, firstSession, nextSession } from "../../../app/js/reports.js";
import { menu, stations, ids, at } from "./fixtures.mjs";

const lineId = ids("line");
function orderWith(number, picks, { session = 1, percent = 0 } = {}) {
  let o = O.newOrder({ id: `o${number}`, number, till: "Till 1", session, now: at(0), serviceChargePercent: percent });
  for (const [itemId, keys = [], qty = 1] of picks) {
    const item = menu.item(itemId);
    o = O.addItem(o, item, checkModifiers(menu, item, keys).modifiers, { lineId: lineId(), now: at(0), qty });
  }
  return o;
}

test("tickets per station", async (t) => {
  const ticketId = ids("ticket");
  const newTicket = (st) => `${ticketId()}-${st}`;

  await t.test("a sent order splits into one ticket per station, in station order", () => {
    let o = orderWith(12, [["ale", ["size:pint"], 2], ["burger", ["extras:bacon"]], ["chips"]]);
    o = O.setLineNote(o, o.lines[1].id, "no onions");
    const { order, sent } = O.markSent(o, at(1));
    const tickets = K.ticketsFor(order, sent, stations, { now: at(1), idFor: newTicket });
    assert.deepEqual(tickets.map((x) => x.station), ["kitchen", "bar"]);
    assert.deepEqual(tickets[0].lines, [
      { name: "Burger", qty: 1, modifiers: ["Bacon"], note: "no onions", seat: null, course: "" },
      { name: "Chips", qty: 1, modifiers: [], note: "", seat: null, course: "" },
    ]);
    assert.deepEqual(tickets[1].lines, [{ name: "Ale", qty: 2, modifiers: ["Pint"], note: "", seat: null, course: "" }]);
    assert.ok(tickets.every((x) => x.kind === "order"));
    assert.ok(tickets.every((x) => x.orderNumber === 12 && x.status === "open" && x.createdAt === at(1)));
  });

  await t.test("courses and seats go on the ticket; a void ticket names what is off and why", () => {
    let o = orderWith(13, [["burger"], ["chips"]]);
    o = { ...o, lines: o.lines.map((l, i) => ({ ...l, course: i === 0 ? 2 : 0, seat: i === 0 ? 3 : null })) };
    const { order, sent } = O.markSent(o, at(1));
    const names = ["Starters", "Mains"];
    const [ticket] = K.ticketsFor(order, sent, stations, { now: at(1), idFor: newTicket, courseNames: names, away: "Mains" });
    assert.deepEqual(ticket.lines.map((l) => [l.name, l.course, l.seat]), [["Burger", "Mains", 3], ["Chips", "", null]]);
    assert.equal(ticket.away, "Mains");
    const [voided] = K.ticketsFor(order, [sent[0]], stations, { now: at(2), idFor: newTicket, kind: "void", reason: "Guest left", courseNames: names });
    assert.deepEqual([voided.kind, voided.reason, voided.lines.map((l) => l.name)], ["void", "Guest left", ["Burger"]]);
  });

  await t.test("the rail: open tickets oldest first, bump, recall, counts", () => {
    const mk = (id, station, minute) => ({ id, station, createdAt: at(minute), status: "open", bumpedAt: null });
    let rail = [mk("c", "kitchen", 3), mk("a", "kitchen", 1), mk("b", "bar", 2), mk("d", "kitchen", 1)];
    assert.deepEqual(K.openTickets(rail, "kitchen").map((x) => x.id), ["a", "d", "c"]);
    assert.deepEqual(K.openTickets(rail, "all").map((x) => x.id), ["a", "d", "b", "c"]);
    rail = rail.map((x) => (x.id === "a" ? K.bump(x, at(5)) : x.id === "d" ? K.bump(x, at(6)) : x));
    assert.deepEqual(K.openTickets(rail, "kitchen").map((x) => x.id), ["c"]);
    assert.deepEqual(K.openCounts(rail, stations), { kitchen: 1, bar: 1 });
    const last = K.lastBumped(rail, "kitchen");
    assert.equal(last.id, "d");
    assert.equal(K.bump(last, at(9)).bumpedAt, at(6), "bumping twice keeps the first time");
    rail = rail.map((x) => (x.id === last.id ? K.recall(x) : x));
    assert.deepEqual(K.openTickets(rail, "kitchen").map((x) => x.id), ["d", "c"], "a recalled ticket keeps its place");
    assert.equal(K.lastBumped(rail, "bar"), undefined);
  });

  await t.test("waiting time and its colour", () => {
    for (const [minutes, label, level] of [[0, "0:00", "ok"], [7.5, "7:30", "ok"], [8, "8:00", "warn"], [15, "15:00", "late"]]) {
      const age = K.ticketAge(at(0), at(minutes));
      assert.deepEqual([age.label, age.level], [label, level], String(minutes));
    }
    assert.equal(K.ticketAge(at(5), at(0)).label, "0:00", "a clock behind the till's never shows negative time");
    assert.equal(K.expired({ status: "done", bumpedAt: at(0) }, at(24 * 60 + 1)), true);
    assert.equal(K.expired({ status: "done", bumpedAt: at(0) }, at(60)), false);
    assert.equal(K.expired({ status: "open", bumpedAt: null }, at(99999)), false);
  });
});

test("X and Z reports", async (t) => {
  const session = firstSession(at(0), 15000);
  const paidCash = O.payCash(orderWith(1, [["ale", ["size:pint"], 2], ["chips"]], { percent: 10 }), 2000, at(10)).order; // 1120+450=1570 +157 = 1727
  const paidCard = O.payCard(orderWith(2, [["burger", ["extras:cheese"]]]), 1670, "ref", at(11));
  let split = orderWith(3, [["cola", [], 3]]); // 960
  split = O.payCard(O.payCash(split, 500, at(12)).order, 460, "ref2", at(13));
  const open = O.payCash(orderWith(4, [["burger"]]), 1000, at(14)).order; // part paid, 550 still due
  const voided = O.voidOrder(orderWith(5, [["chips", [], 2]]), "mistake", at(15));
  const earlier = O.payCash(orderWith(6, [["cola"]], { session: 0 }), 320, at(1)).order;
  const orders = [paidCash, paidCard, split, open, voided, earlier];

  await t.test("the session's figures", () => {
    const r = summarize(orders, session, { kind: "X", now: at(20), till: "Till 1", categories: menu.categories });
    assert.equal(r.orders, 3);
    assert.equal(r.items, 2 + 1 + 1 + 3);
    assert.equal(r.sales, 1570 + 1670 + 960);
    assert.equal(r.serviceCharge, 157);
    assert.equal(r.total, 1727 + 1670 + 960);
    assert.deepEqual(r.card, { count: 2, amount: 1670 + 460, tips: 0, refunded: 0 });
    assert.equal(r.cash.count, 2);
    assert.equal(r.cash.tendered, 2000 + 500);
    assert.equal(r.cash.change, 273);
    assert.equal(r.cash.amount, 1727 + 500 + 1000, "includes the part payment of the open order");
    assert.equal(r.expectedCash, 15000 + 1727 + 500 + 1000);
    assert.deepEqual(r.open, { count: 1, amount: 1550 });
    assert.deepEqual([r.voids.count, r.voids.amount], [1, 900]);
    assert.deepEqual(r.voids.list.map((v) => [v.order, v.what, v.reason]), [[5, "Whole order", "mistake"]]);
    assert.deepEqual(r.categories.map((c) => [c.name, c.qty, c.amount]), [["Food", 2, 450 + 1670], ["Drinks", 5, 1120 + 960]]);
    assert.equal(r.averageOrder, Math.round((1727 + 1670 + 960) / 3));
  });

  await t.test("an empty session", () => {
    const r = summarize([], session, { kind: "Z", now: at(1), till: "Till 1" });
    assert.deepEqual([r.orders, r.total, r.averageOrder, r.expectedCash], [0, 0, 0, 15000]);
  });

  await t.test("a Z report waits for open orders, then the next session starts", () => {
    assert.deepEqual(zBlockers(orders, session).map((o) => o.number), [4]);
    const settled = orders.map((o) => (o.id === open.id ? O.payCash(o, 550, at(16)).order : o));
    assert.deepEqual(zBlockers(settled, session), []);
    const next = nextSession(session, at(30), 10000);
    assert.deepEqual(next, { number: 2, openedAt: at(30), float: 10000 });
    assert.equal(summarize(settled, next, { kind: "X", now: at(31), till: "Till 1" }).orders, 0, "the closed session's takings are not counted again");
  });
});
