// The X and Z report of a whole night: sales by VAT rate, by payment type and by member of
// staff; discounts, voids, taken-off items, refunds and "no sale" openings listed; cash
// expected against cash counted. Every figure is worked out by hand below.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as O from "../../../app/js/order.js";
import { summarize, firstSession } from "../../../app/js/reports.js";
import { refundFor, withRefund } from "../../../app/js/refunds.js";
import { approvalRecord } from "../../../app/js/staff.js";
import { at } from "./fixtures.mjs";

const sam = { id: "s1", name: "Sam", role: "staff" };
const mo = { id: "m1", name: "Mo", role: "manager" };
const ok = (n) => approvalRecord(sam, mo, at(n));
const item = (id, price, vatRate = 20) => ({ id, name: id[0].toUpperCase() + id.slice(1), category: "food", station: "kitchen", price, vatRate });
const ale = item("ale", 560);
const burger = item("burger", 1550);
const chips = item("chips", 450);
const cola = item("cola", 320);
const beans = item("beans", 900, 0);

let lineNo = 0;
function order(number, staff, items, { percent = 0 } = {}) {
  let o = O.newOrder({ id: `o${number}`, number, till: "Till 1", session: 1, now: at(number), serviceChargePercent: percent, staff });
  for (const [it, qty = 1] of items) o = O.addItem(o, it, [], { lineId: `l${++lineNo}`, now: at(number), qty, by: staff.id });
  return o;
}

function night() {
  // 1. Sam: 2 ales, 11.20 in cash from 20.00.
  const o1 = O.payCash(order(1, sam, [[ale, 2]]), 2000, at(10), { by: "s1" }).order;
  // 2. Mo: burger 15.50 and chips 4.50 with 10 % off (0.45), 1.00 off the order: 18.55;
  //    service 10 % is 1.855, so 1.86: 20.41 on a card with a 2.00 tip.
  let o2 = order(2, mo, [[burger], [chips]], { percent: 10 });
  o2 = O.setLineDiscount(o2, o2.lines[1].id, { kind: "percent", value: 10, reason: "Cold chips" }, ok(11), at(11));
  o2 = O.setOrderDiscount(o2, { kind: "amount", value: 100, reason: "Birthday" }, ok(11), at(11));
  o2 = O.payCard(o2, 2041, "pi_2", at(12), { tip: 200, by: "m1" });
  // 3. Sam: coffee beans at 0 % VAT, 9.00 by card, refunded whole to the card.
  let o3 = O.payCard(order(3, sam, [[beans]]), 900, "pi_3", at(13), { by: "s1" });
  const refund = { id: "r1", kind: "refund", session: 1, order: o3.id, orderNumber: 3, ...refundFor(o3, "whole"), method: "card", reference: "pi_3", reason: "Wrong beans", ...ok(14) };
  o3 = withRefund(o3, refund);
  // 4. Sam: 2 chips sent and taken off again, then a cola paid with 3.20 exactly.
  let o4 = O.markSent(order(4, sam, [[chips, 2]]), at(15)).order;
  o4 = O.removeSentLine(o4, o4.lines[0].id, "Guest changed mind", ok(16), at(16));
  o4 = O.addItem(o4, cola, [], { lineId: "l-cola", now: at(16), by: "s1" });
  o4 = O.payCash(o4, 320, at(17), { by: "s1" }).order;
  // 5. Sam: a burger voided with Mo's approval.
  const o5 = O.voidOrder(order(5, sam, [[burger]]), "Entered by mistake", at(18), ok(18));
  const noSale = { id: "n1", kind: "no-sale", session: 1, reason: "Change for the float", ...ok(19) };
  return { orders: [o1, o2, o3, o4, o5], events: [refund, noSale] };
}

test("a night closed with a Z report: every figure as worked out by hand", () => {
  const { orders, events } = night();
  const r = summarize(orders, firstSession(at(0), 10000), { kind: "Z", now: at(30), till: "Till 1", events, counted: 11400 });

  assert.equal(r.orders, 4);
  // Before discounts 11.20 + 20.00 + 9.00 + 3.20; after them 11.20 + 18.55 + 9.00 + 3.20.
  assert.deepEqual([r.gross, r.sales, r.serviceCharge, r.total, r.tips], [4340, 4195, 186, 4381, 200]);
  // 20 %: 11.20 (VAT 1.87), 18.55 (3.09), 3.20 (0.53); 0 %: 9.00. Service charge outside VAT.
  assert.deepEqual(r.vat, [
    { rate: 20, gross: 3295, net: 2746, vat: 549 },
    { rate: 0, gross: 900, net: 900, vat: 0 },
  ]);
  assert.deepEqual(r.cash, { count: 2, amount: 1440, tendered: 2320, change: 880, refunded: 0 });
  assert.deepEqual(r.card, { count: 2, amount: 2941, tips: 200, refunded: 900 });
  assert.deepEqual(r.staff.map((s) => [s.name, s.orders, s.sales, s.tips]), [["Sam", 3, 2340, 0], ["Mo", 1, 2041, 200]]);

  assert.deepEqual([r.discounts.count, r.discounts.amount], [2, 145]);
  assert.deepEqual(r.discounts.list.map((d) => [d.order, d.what, d.amount, d.reason, d.approvedByName]), [
    [2, "Chips", 45, "Cold chips", "Mo"],
    [2, "Whole order", 100, "Birthday", "Mo"],
  ]);
  assert.deepEqual([r.voids.count, r.voids.amount], [2, 1550 + 900]);
  assert.deepEqual(r.voids.list.map((v) => [v.order, v.what, v.qty, v.amount, v.reason, v.byName, v.approvedByName]), [
    [5, "Whole order", null, 1550, "Entered by mistake", "Sam", "Mo"],
    [4, "Chips", 2, 900, "Guest changed mind", "Sam", "Mo"],
  ]);
  assert.deepEqual([r.refunds.count, r.refunds.amount], [1, 900]);
  assert.deepEqual(r.refunds.list.map((x) => [x.order, x.amount, x.method, x.what, x.reason, x.approvedByName]), [[3, 900, "card", "1 x Beans", "Wrong beans", "Mo"]]);
  assert.deepEqual(r.refunds.vat, [{ rate: 0, gross: 900, net: 900, vat: 0 }]);
  assert.deepEqual([r.noSales.count, r.noSales.list[0].byName, r.noSales.list[0].approvedByName], [1, "Sam", "Mo"]);

  // The float 100.00 and 14.40 taken in cash, nothing refunded in cash: 114.40; 114.00 counted.
  assert.deepEqual([r.expectedCash, r.counted, r.difference], [11440, 11400, -40]);
  assert.equal(r.netTakings, 4381 - 900);
});

test("an X report counts only its own session's refunds and drawer openings", () => {
  const { orders, events } = night();
  const later = events.map((e) => ({ ...e, session: 2 }));
  const r = summarize(orders, firstSession(at(0), 10000), { kind: "X", now: at(30), till: "Till 1", events: later });
  assert.deepEqual([r.refunds.count, r.noSales.count, r.card.refunded, r.counted, r.difference], [0, 0, 0, null, null]);
});
