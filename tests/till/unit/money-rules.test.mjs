// The money rules of a night: sharing pence out, VAT, discounts, the bill, split bills,
// refunds and tips. Expected figures are worked out by hand in the comments.
import { test } from "node:test";
import assert from "node:assert/strict";
import { allocate, equalShares, percentOf } from "../../../app/js/shares.js";
import { vatIn, vatSummary, addVatSummaries } from "../../../app/js/vat.js";
import { checkDiscount, discountOff } from "../../../app/js/discounts.js";
import { billOf, unitShares } from "../../../app/js/bill.js";
import { splitEqually, splitByItems, partsOf, unsplit } from "../../../app/js/split.js";
import { refundable, refundFor, refundLimits, withRefund } from "../../../app/js/refunds.js";
import * as O from "../../../app/js/order.js";
import { at } from "./fixtures.mjs";

test("an amount shared out by weight adds up to the penny", async (t) => {
  await t.test("hand-worked shares", () => {
    for (const [total, weights, shares] of [
      [100, [1, 1, 1], [34, 33, 33]],
      [1000, [3, 1], [750, 250]],
      [10, [1, 2, 3], [2, 3, 5]], // 1.67, 3.33, 5: the penny left goes to the largest remainder
      [-10, [1, 2, 3], [-2, -3, -5]],
      [5, [0, 0], [3, 2]],
      [7, [0, 5], [0, 7]],
      [0, [4, 9], [0, 0]],
    ]) assert.deepEqual(allocate(total, weights), shares, `${total} by ${weights}`);
  });

  await t.test("any amount and any weights: the shares add up, each within a penny of its exact share", () => {
    let seed = 7;
    const rnd = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    for (let i = 0; i < 500; i++) {
      const total = rnd(1_000_000) - 1000;
      const weights = Array.from({ length: 1 + rnd(12) }, () => rnd(5000));
      const shares = allocate(total, weights);
      assert.equal(shares.reduce((a, b) => a + b, 0), total, `${total} by ${weights}`);
      const sum = weights.reduce((a, b) => a + b, 0);
      if (sum) shares.forEach((s, k) => assert.ok(Math.abs(s - (total * weights[k]) / sum) < 1, `${total} by ${weights}`));
    }
  });

  await t.test("equal shares differ by a penny at most, the first ones carrying it", () => {
    for (const [total, n, shares] of [
      [2895, 3, [965, 965, 965]],
      [2895, 4, [724, 724, 724, 723]],
      [10, 4, [3, 3, 2, 2]],
      [-5, 2, [-3, -2]],
      [1, 3, [1, 0, 0]],
    ]) assert.deepEqual(equalShares(total, n), shares, `${total} in ${n}`);
    assert.throws(() => equalShares(100, 0), RangeError);
    assert.throws(() => allocate(1.5, [1]), TypeError);
  });

  await t.test("percentages round half up to the penny", () => {
    for (const [amount, percent, result] of [[1675, 10, 168], [2573, 12.5, 322], [1000, 33.33, 333], [5, 10, 1], [4, 10, 0]]) {
      assert.equal(percentOf(amount, percent), result, `${percent}% of ${amount}`);
    }
  });
});

test("VAT is worked out of VAT-inclusive prices", async (t) => {
  await t.test("the VAT in an amount, rounded half up", () => {
    for (const [gross, rate, vat] of [
      [1200, 20, 200],
      [1000, 20, 167], // 166.67
      [599, 20, 100], // 99.83
      [3, 20, 1], // exactly 0.5
      [1, 20, 0],
      [100, 5, 5], // 4.76
      [1050, 5, 50],
      [1175, 17.5, 175],
      [999, 0, 0],
      [-1000, 20, -167],
    ]) assert.equal(vatIn(gross, rate), vat, `${gross} at ${rate}%`);
    assert.throws(() => vatIn(100, 101), RangeError);
  });

  await t.test("a summary by rate: net and VAT add up to gross; amounts outside VAT are left out", () => {
    const s = vatSummary([{ rate: 20, amount: 1000 }, { rate: 5, amount: 1050 }, { rate: 20, amount: 200 }, { rate: null, amount: 150 }]);
    assert.deepEqual(s, [
      { rate: 20, gross: 1200, net: 1000, vat: 200 },
      { rate: 5, gross: 1050, net: 1000, vat: 50 },
    ]);
    assert.deepEqual(addVatSummaries([s, [{ rate: 0, gross: 300, net: 300, vat: 0 }], [{ rate: 20, gross: 1000, net: 833, vat: 167 }]]), [
      { rate: 20, gross: 2200, net: 1833, vat: 367 },
      { rate: 5, gross: 1050, net: 1000, vat: 50 },
      { rate: 0, gross: 300, net: 300, vat: 0 },
    ]);
  });
});

test("discounts: a percentage or an amount, with a reason, never more than the price", () => {
  for (const [input, ok] of [
    [{ kind: "percent", value: 10, reason: "Regular" }, true],
    [{ kind: "percent", value: 12.5, reason: "Staff" }, true],
    [{ kind: "percent", value: 100, reason: "On the house" }, true],
    [{ kind: "percent", value: 0, reason: "x" }, false],
    [{ kind: "percent", value: 101, reason: "x" }, false],
    [{ kind: "percent", value: 10.555, reason: "x" }, false],
    [{ kind: "amount", value: 250, reason: "Cold food" }, true],
    [{ kind: "amount", value: 2.5, reason: "x" }, false],
    [{ kind: "amount", value: 250, reason: "   " }, false],
    [{ kind: "free", value: 1, reason: "x" }, false],
  ]) assert.equal(checkDiscount(input).ok, ok, JSON.stringify(input));
  assert.equal(checkDiscount({ kind: "amount", value: 100, reason: "  too   slow " }).discount.reason, "too slow");
  assert.equal(discountOff({ kind: "percent", value: 10 }, 1675), 168);
  assert.equal(discountOff({ kind: "amount", value: 500 }, 300), 300, "never more than the price");
  assert.equal(discountOff(null, 300), 0);
});

// Three lines: 2 x 5.60 at 20 %, 16.70 at 20 % with 10 % off, 4.50 at 5 %; 5.00 off the
// whole order; 12.5 % service charge.
const line = (id, unitPrice, qty, vatRate, extra = {}) => ({ id, item: id, name: id.toUpperCase(), unitPrice, qty, vatRate, modifiers: [], note: "", sent: false, ...extra });
const staff = { by: "s1", byName: "Sam", approvedBy: "m1", approvedByName: "Mo", at: at(1) };
function dinner() {
  return {
    ...O.newOrder({ id: "o1", number: 7, till: "Till 1", session: 1, now: at(0), serviceChargePercent: 12.5 }),
    lines: [
      line("a", 560, 2, 20),
      line("b", 1670, 1, 20, { discount: { kind: "percent", value: 10, reason: "Regular", ...staff } }),
      line("c", 450, 1, 5),
    ],
    discount: { kind: "amount", value: 500, reason: "Late food", ...staff },
  };
}

test("the bill: line discounts, the order discount spread over the lines, service charge and VAT", () => {
  const b = billOf(dinner());
  // Lines 1120, 1670 - 167 = 1503, 450: 3073. The 500 off, shared by those amounts: 182.23,
  // 244.55, 73.22; the penny left goes to the second line: 182, 245, 73.
  assert.deepEqual(b.lines.map((l) => [l.gross, l.lineDiscount, l.discount, l.amount]), [
    [1120, 0, 182, 938],
    [1670, 167, 412, 1258],
    [450, 0, 73, 377],
  ]);
  assert.deepEqual([b.gross, b.lineDiscounts, b.orderDiscount, b.discount, b.subtotal], [3240, 167, 500, 667, 2573]);
  // 12.5 % of 2573 is 321.625: 322. Total 2895.
  assert.deepEqual([b.serviceCharge, b.total, b.due, b.items], [322, 2895, 2895, 4]);
  // 20 %: 938 + 1258 = 2196, VAT 366, net 1830; 5 %: 377, VAT 17.95 so 18, net 359.
  // The optional service charge is outside VAT.
  assert.deepEqual(b.vat, [
    { rate: 20, gross: 2196, net: 1830, vat: 366 },
    { rate: 5, gross: 377, net: 359, vat: 18 },
  ]);
  assert.equal(b.vat.reduce((s, v) => s + v.gross, 0) + b.serviceCharge, b.total);
  const compulsory = billOf({ ...dinner(), serviceChargeVatRate: 20 });
  assert.deepEqual(compulsory.vat[0], { rate: 20, gross: 2196 + 322, net: 2098, vat: 420 }, "a compulsory service charge carries VAT");
});

test("a sent item taken off stays on the order, costs nothing and needs a reason", () => {
  let o = O.markSent(dinner(), at(2)).order;
  assert.throws(() => O.removeSentLine(o, "c", " ", staff, at(3)), /reason/);
  o = O.removeSentLine(o, "c", "Sent by mistake", staff, at(3));
  assert.deepEqual(o.lines.find((l) => l.id === "c").removed, { reason: "Sent by mistake", ...staff });
  assert.equal(o.lines.length, 3);
  const b = billOf(o);
  assert.deepEqual(b.lines.map((l) => l.id), ["a", "b"]);
  assert.equal(b.items, 3);
  assert.throws(() => O.removeSentLine(o, "c", "again", staff, at(4)), /already/);
  assert.throws(() => O.removeSentLine(dinner(), "a", "not sent", staff, at(4)), /not gone to the kitchen/);
});

test("a price changed by a manager keeps the old price and who approved it", () => {
  const o = O.overridePrice(dinner(), "a", 400, "Happy hour", staff, at(2));
  const a = o.lines.find((l) => l.id === "a");
  assert.equal(a.unitPrice, 400);
  assert.deepEqual(a.priceOverride, { from: 560, to: 400, reason: "Happy hour", ...staff });
  assert.equal(O.overridePrice(o, "a", 300, "Later", staff, at(3)).lines[0].priceOverride.from, 560, "the first price is kept");
  assert.throws(() => O.overridePrice(o, "a", 1.5, "x", staff, at(3)), /whole number/);
});

test("split bills add up to the total to the penny", async (t) => {
  await t.test("equal shares", () => {
    const o = splitEqually(dinner(), 4, at(2));
    assert.deepEqual(partsOf(o).map((p) => [p.label, p.amount]), [["Share 1 of 4", 724], ["Share 2 of 4", 724], ["Share 3 of 4", 724], ["Share 4 of 4", 723]]);
    assert.throws(() => splitEqually(dinner(), 1, at(2)), /2 to/);
  });

  await t.test("by items, each unit with its share of discounts and service charge", () => {
    // Service 322 shared by line amounts 938, 1258, 377: 117.39, 157.43, 47.18 -> 117, 158, 47.
    // Line a's two units: 469 + 59 and 469 + 58; line b 1258 + 158; line c 377 + 47.
    assert.deepEqual(unitShares(dinner()).map((s) => s.units.map((u) => u.goods + u.service)), [[528, 527], [1416], [424]]);
    const o = splitByItems(dinner(), [[{ line: "a", qty: 1 }, { line: "b", qty: 1 }], [{ line: "a", qty: 1 }, { line: "c", qty: 1 }]], at(2));
    const parts = partsOf(o);
    assert.deepEqual(parts.map((p) => [p.label, p.amount]), [["Guest 1", 1944], ["Guest 2", 951]]);
    assert.equal(parts[0].amount + parts[1].amount, billOf(o).total);
  });

  await t.test("every unit must go into a part, once", () => {
    assert.throws(() => splitByItems(dinner(), [[{ line: "a", qty: 2 }], [{ line: "b", qty: 1 }]], at(2)), /every item/);
    assert.throws(() => splitByItems(dinner(), [[{ line: "a", qty: 2 }, { line: "b", qty: 1 }, { line: "c", qty: 1 }]], at(2)), /2 to/);
    assert.throws(() => splitByItems(dinner(), [[{ line: "a", qty: 3 }, { line: "b", qty: 1 }], [{ line: "c", qty: 1 }]], at(2)), /every item/);
    assert.throws(() => splitByItems(dinner(), [[{ line: "zz", qty: 1 }], [{ line: "a", qty: 2 }]], at(2)), /not on the order/);
  });

  await t.test("each part is paid its own way, and the order is paid when every part is", () => {
    let o = splitByItems(dinner(), [[{ line: "a", qty: 1 }, { line: "b", qty: 1 }], [{ line: "a", qty: 1 }, { line: "c", qty: 1 }]], at(2));
    assert.throws(() => O.payCash(o, 5000, at(3)), /which part/);
    const cash = O.payCash(o, 2000, at(3), { part: "p1", by: "s1" });
    assert.equal(cash.change, 56, "20.00 for 19.44");
    o = cash.order;
    assert.equal(o.status, "open");
    assert.deepEqual(partsOf(o).map((p) => p.due), [0, 951]);
    assert.throws(() => O.payCash(o, 100, at(4), { part: "p1" }), /already paid/);
    assert.throws(() => O.payCard(o, 952, "pi_2", at(4), { part: "p2" }), /does not fit/);
    assert.throws(() => unsplit(o, at(4)), /payment has been taken/);
    o = O.payCard(o, 951, "pi_2", at(4), { part: "p2", tip: 150, by: "s1" });
    assert.equal(o.status, "paid");
    assert.deepEqual([billOf(o).paid, billOf(o).tips, billOf(o).due], [2895, 150, 0]);
  });

  await t.test("a change to the order undoes a split nothing was paid towards", () => {
    const o = splitEqually(dinner(), 2, at(2));
    assert.equal(O.setServiceCharge(o, false, at(3)).split, null);
    assert.equal(O.setOrderName(o, "Table 4", at(3)).split.parts.length, 2, "a name is no change to the bill");
  });
});

test("tips on card payments are taken with the bill and kept apart from it", () => {
  const o = O.payCard(dinner(), 2895, "pi_1", at(3), { tip: 300, by: "s1" });
  assert.equal(o.status, "paid");
  assert.deepEqual(o.payments[0], { method: "card", amount: 2895, tip: 300, reference: "pi_1", at: at(3), by: "s1" });
  const b = billOf(o);
  assert.deepEqual([b.total, b.paid, b.tips, b.due], [2895, 2895, 300, 0]);
  assert.throws(() => O.payCard(dinner(), 100, "pi", at(3), { tip: -1 }), /tip/);
});

test("refunds: by line or whole, never twice, back the way it was paid", async (t) => {
  const paid = () => O.payCard(O.payCash(dinner(), 1000, at(3)).order, 1895, "pi_1", at(4));
  const refund = (order, sel, method = "card") => withRefund(order, { id: `r${(order.refunds ?? []).length + 1}`, ...refundFor(order, sel), method, reference: method === "card" ? "pi_1" : undefined, reason: "Cold", at: at(5), ...staff });

  await t.test("item by item the refunds add up to the order's total", () => {
    let o = O.payCard(dinner(), 2895, "pi_1", at(4));
    const steps = [[[{ line: "b", qty: 1 }], 1416], [[{ line: "a", qty: 1 }], 528], [[{ line: "a", qty: 1 }], 527], [[{ line: "c", qty: 1 }], 424]];
    for (const [sel, amount] of steps) {
      assert.equal(refundFor(o, sel).amount, amount, JSON.stringify(sel));
      o = refund(o, sel);
    }
    assert.equal(o.refunds.reduce((s, r) => s + r.amount, 0), 2895);
    assert.deepEqual(refundable(o), { lines: [], amount: 0 });
    assert.throws(() => refundFor(o, "whole"), /Choose what/);
  });

  await t.test("a refund's VAT is on the goods, not the service charge", () => {
    // Line b: 1258 of goods at 20 % (VAT 209.67 so 210) and 158 of service charge.
    assert.deepEqual(refundFor(paid(), [{ line: "b", qty: 1 }]).vat, [{ rate: 20, gross: 1258, net: 1048, vat: 210 }]);
  });

  await t.test("whole refunds give back what is left", () => {
    const o = refund(paid(), [{ line: "b", qty: 1 }]);
    assert.deepEqual(refundable(o).lines.map((l) => [l.id, l.qty]), [["a", 2], ["c", 1]]);
    const whole = refundFor(o, "whole");
    assert.equal(whole.amount, 2895 - 1416);
    assert.deepEqual(whole.lines.map((l) => [l.line, l.qty, l.amount]), [["a", 2, 1055], ["c", 1, 424]]);
  });

  await t.test("limits by method and by what is left", () => {
    const o = paid();
    assert.deepEqual(refundLimits(o), { cash: 1000, cards: [{ reference: "pi_1", max: 1895 }] });
    assert.throws(() => refund(o, [{ line: "b", qty: 1 }], "cash"), /more cash/);
    const after = refund(o, [{ line: "b", qty: 1 }], "card");
    assert.deepEqual(refundLimits(after).cards, [{ reference: "pi_1", max: 479 }]);
    assert.throws(() => refund(after, [{ line: "a", qty: 2 }, { line: "c", qty: 1 }], "card"), /card payment/);
    assert.throws(() => refundFor(o, [{ line: "a", qty: 3 }]), /more than is left/);
    assert.throws(() => refundFor(dinner(), "whole"), /not paid/);
  });
});
