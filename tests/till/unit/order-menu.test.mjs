import { test } from "node:test";
import assert from "node:assert/strict";
import { buildMenu, checkModifiers, toggleOption, defaultChoice, hasOptions } from "../../../app/js/menu.js";
import { demoVenue } from "../../../app/js/menu/demo-venue.js";
import { DEFAULT_STATIONS } from "../../../app/js/settings.js";
import * as O from "../../../app/js/order.js";
import { orderTotals } from "../../../app/js/totals.js";
import { menu, venue, stations, ids, at } from "./fixtures.mjs";

test("the demo venue is a complete menu", () => {
  const m = buildMenu(demoVenue, DEFAULT_STATIONS);
  assert.deepEqual(m.problems, []);
  assert.equal(m.items.length, demoVenue.items.length);
  for (const c of m.categories) assert.ok(m.itemsIn(c.id).length > 0, `${c.name} has items`);
  const ids = m.items.map((i) => i.id);
  assert.equal(new Set(ids).size, ids.length, "item ids are unique");
});

test("menu data mistakes are repaired and reported", () => {
  const m = buildMenu(
    {
      ...venue,
      items: [
        ...venue.items,
        { id: "ghost", name: "Ghost", category: "nowhere", price: 100, station: "bar" },
        { id: "odd", name: "Odd price", category: "food", price: 1.5, station: "bar" },
        { id: "lost", name: "Lost", category: "food", price: 100, station: "grill", groups: ["size", "nope"] },
      ],
    },
    stations,
  );
  assert.equal(m.item("ghost"), undefined);
  assert.equal(m.item("odd"), undefined);
  assert.equal(m.item("lost").station, "kitchen", "unknown station goes to the first one");
  assert.deepEqual(m.item("lost").groups, ["size"]);
  assert.equal(m.problems.length, 4);
});

test("modifier choices against group limits", () => {
  const ale = menu.item("ale");
  const burger = menu.item("burger");
  for (const [item, keys, ok, names] of [
    [ale, ["size:half"], true, ["Half"]],
    [ale, [], false, []],
    [ale, ["size:pint", "size:half"], false, ["Pint", "Half"]],
    [burger, [], true, []],
    [burger, ["extras:bacon", "extras:cheese"], true, ["Cheese", "Bacon"]],
    [burger, ["extras:bacon", "extras:cheese", "extras:egg"], false, ["Cheese", "Bacon", "Egg"]],
    [burger, ["size:pint"], false, []],
    [burger, ["extras:truffle"], false, []],
  ]) {
    const r = checkModifiers(menu, item, keys);
    assert.equal(r.ok, ok, `${item.name} ${keys}`);
    assert.deepEqual(r.modifiers.map((m) => m.name), names, `${item.name} ${keys}`);
  }
  assert.equal(checkModifiers(menu, ale, []).errors[0].message, "Choose size");
});

test("tapping options follows single and multiple choice rules", () => {
  const ale = menu.item("ale");
  const burger = menu.item("burger");
  let keys = toggleOption(menu, ale, [], "size", "pint");
  keys = toggleOption(menu, ale, keys, "size", "half");
  assert.deepEqual(keys, ["size:half"], "one-choice group replaces");
  keys = toggleOption(menu, burger, [], "extras", "cheese");
  keys = toggleOption(menu, burger, keys, "extras", "bacon");
  keys = toggleOption(menu, burger, keys, "extras", "egg");
  assert.deepEqual(keys, ["extras:cheese", "extras:bacon"], "stops at the maximum");
  assert.deepEqual(toggleOption(menu, burger, keys, "extras", "cheese"), ["extras:bacon"], "tapping again removes");
  assert.deepEqual(toggleOption(menu, burger, keys, "size", "pint"), keys, "a group of another item is ignored");
});

function start() {
  const lineId = ids("line");
  const order = O.newOrder({ id: "o1", number: 7, till: "Till 1", session: 1, now: at(0), serviceChargePercent: 12.5 });
  const add = (o, itemId, keys = [], qty = 1) => O.addItem(o, menu.item(itemId), checkModifiers(menu, menu.item(itemId), keys).modifiers, { lineId: lineId(), now: at(1), qty });
  return { order, add };
}

test("building an order", async (t) => {
  await t.test("the same choice again raises the quantity", () => {
    const { order, add } = start();
    let o = add(order, "cola");
    o = add(o, "cola");
    o = add(o, "burger", ["extras:cheese"]);
    o = add(o, "burger", ["extras:bacon"]);
    assert.deepEqual(o.lines.map((l) => [l.name, l.qty]), [["Cola", 2], ["Burger", 1], ["Burger", 1]]);
    assert.equal(order.lines.length, 0, "the earlier order is untouched");
  });

  await t.test("a line with a note is not merged", () => {
    const { order, add } = start();
    let o = add(order, "chips");
    o = O.setLineNote(o, o.lines[0].id, "  extra   crispy ");
    assert.equal(o.lines[0].note, "extra crispy");
    o = add(o, "chips");
    assert.equal(o.lines.length, 2);
  });

  await t.test("quantities, removal and limits", () => {
    const { order, add } = start();
    let o = add(order, "cola", [], 98);
    o = O.changeQty(o, o.lines[0].id, 5);
    assert.equal(o.lines[0].qty, O.MAX_QTY);
    o = O.changeQty(o, o.lines[0].id, -O.MAX_QTY);
    assert.equal(o.lines.length, 0, "a quantity of zero removes the line");
    o = add(o, "chips");
    o = O.removeLine(o, o.lines[0].id);
    assert.equal(o.lines.length, 0);
    assert.throws(() => O.changeQty(o, "missing", 1), /no line/);
  });

  await t.test("sent lines are fixed, new rounds are new lines", () => {
    const { order, add } = start();
    let o = add(order, "burger");
    const first = O.markSent(o, at(2));
    o = first.order;
    assert.deepEqual(first.sent.map((l) => l.name), ["Burger"]);
    assert.throws(() => O.changeQty(o, o.lines[0].id, 1), /gone to the kitchen/);
    assert.throws(() => O.setLineNote(o, o.lines[0].id, "x"), /gone to the kitchen/);
    o = add(o, "burger");
    assert.equal(o.lines.length, 2, "a second round is not merged into a sent line");
    const second = O.markSent(o, at(3));
    assert.deepEqual(second.sent.map((l) => l.id), [o.lines[1].id]);
    assert.equal(O.markSent(second.order, at(4)).sent.length, 0);
  });

  await t.test("service charge off and on", () => {
    const { order, add } = start();
    let o = add(order, "burger");
    assert.equal(orderTotals(o).serviceCharge, 194);
    o = O.setServiceCharge(o, false);
    assert.equal(orderTotals(o).total, 1550);
    o = O.setServiceCharge(o, true);
    assert.equal(orderTotals(o).total, 1744);
    const none = O.newOrder({ id: "o2", number: 8, till: "T", session: 1, now: at(0), serviceChargePercent: 0 });
    assert.equal(none.serviceCharge, false);
    assert.equal(O.setServiceCharge(none, true).serviceCharge, false, "cannot switch on a charge of 0 %");
  });
});

test("paying an order", async (t) => {
  await t.test("cash with change settles the order", () => {
    const { order, add } = start();
    let o = O.setServiceCharge(add(add(order, "ale", ["size:half"]), "burger", ["extras:cheese"]), false);
    assert.equal(orderTotals(o).total, 290 + 1670);
    const r = O.payCash(o, 2000, at(5));
    assert.equal(r.change, 40);
    assert.equal(r.order.status, "paid");
    assert.equal(r.order.paidAt, at(5));
    assert.deepEqual(r.order.payments, [{ method: "cash", amount: 1960, tendered: 2000, change: 40, at: at(5), by: null }]);
    assert.throws(() => O.payCash(r.order, 100, at(6)), /paid/);
  });

  await t.test("part cash, then card for the rest", () => {
    const { order, add } = start();
    let o = O.setServiceCharge(add(order, "burger"), false);
    o = O.payCash(o, 500, at(5)).order;
    assert.equal(o.status, "open");
    assert.equal(orderTotals(o).due, 1050);
    assert.throws(() => O.changeQty(o, o.lines[0].id, 1), /no longer be changed/, "lines are fixed once money is taken");
    assert.throws(() => O.setServiceCharge(o, true), /payments/);
    assert.throws(() => O.payCard(o, 1051, "ref", at(6)), /does not fit/);
    o = O.payCard(o, 1050, "DJ-1", at(6));
    assert.equal(o.status, "paid");
    assert.equal(orderTotals(o).paid, 1550);
  });

  await t.test("refusals", () => {
    const { order, add } = start();
    assert.throws(() => O.payCash(order, 1000, at(1)), /empty/);
    const o = add(order, "cola");
    assert.throws(() => O.payCash(o, 0, at(1)), /no cash/);
    const v = O.voidOrder(o, "guest left", at(2));
    assert.equal(v.status, "void");
    assert.throws(() => O.addItem(v, menu.item("cola"), [], { lineId: "x", now: at(3) }), /void/);
    assert.throws(() => O.voidOrder(O.payCash(o, 100, at(2)).order, "", at(3)), /payments/);
  });
});

test("one tap adds the usual choice: each required group's default, nothing optional", () => {
  const m = buildMenu({
    ...venue,
    modifierGroups: [
      ...venue.modifierGroups,
      { id: "cook", name: "Cooked", min: 1, max: 1, default: "medium", options: [{ id: "rare", name: "Rare", price: 0 }, { id: "medium", name: "Medium", price: 0 }] },
      { id: "two", name: "Two sides", min: 2, max: 2, options: [{ id: "a", name: "A", price: 0 }, { id: "b", name: "B", price: 50 }, { id: "c", name: "C", price: 0 }] },
    ],
    items: [
      ...venue.items,
      { id: "steak", name: "Steak", category: "food", price: 2000, station: "kitchen", groups: ["cook", "extras"] },
      { id: "plate", name: "Plate", category: "food", price: 900, station: "kitchen", groups: ["two"] },
    ],
  }, stations);
  for (const [id, names] of [["ale", ["Pint"]], ["cola", []], ["burger", []], ["steak", ["Medium"]], ["plate", ["A", "B"]]]) {
    assert.deepEqual(defaultChoice(m, m.item(id)).map((x) => x.name), names, id);
  }
  assert.equal(hasOptions(m.item("burger")), true, "optional extras still have the options screen");
  assert.equal(hasOptions(m.item("cola")), false);
  assert.equal(m.item("ale").vatRate, 20, "items without a rate get the standard one");
});
