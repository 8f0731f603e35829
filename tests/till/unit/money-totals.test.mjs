import { test } from "node:test";
import assert from "node:assert/strict";
import { formatMoney, formatPlain, poundsToPence, parseAmount, keypadPress } from "../../../app/js/money.js";
import { serviceChargeOn, orderTotals, cashTender, quickTenders, unitPrice } from "../../../app/js/totals.js";

test("money is shown and read in pence", async (t) => {
  await t.test("formatting", () => {
    for (const [pence, shown, plain] of [
      [0, "£0.00", "0.00"],
      [5, "£0.05", "0.05"],
      [1250, "£12.50", "12.50"],
      [123456, "£1,234.56", "1234.56"],
      [-270, "-£2.70", "-2.70"],
      // A negative zero (as from rounding a refund's share of -0.4p) is nothing, not "-0.00".
      [Math.round(-0.4), "£0.00", "0.00"],
    ]) {
      assert.equal(formatMoney(pence), shown);
      assert.equal(formatPlain(pence), plain);
    }
    assert.throws(() => formatMoney(1.5), TypeError);
  });

  await t.test("in the venue's currency and way of writing it", () => {
    for (const [currency, locale, shown, plain] of [
      ["EUR", "en-IE", "€1,234.56", "1234.56"],
      ["EUR", "de-DE", "1.234,56\u00a0€", "1234,56"],
      ["GBP", "en-GB", "£1,234.56", "1234.56"],
    ]) {
      assert.equal(formatMoney(123456, currency, locale), shown, `${currency} ${locale}`);
      assert.equal(formatPlain(123456, locale), plain, locale);
    }
  });

  await t.test("settings amounts in pounds", () => {
    for (const [value, pence] of [
      [150, 15000], [150.5, 15050], ["150.50", 15050], [0.1 + 0.2, 30], [12.345, null], ["12,50", null], [NaN, null], [{}, null],
    ]) assert.equal(poundsToPence(value), pence, String(value));
  });

  await t.test("amounts typed by staff", () => {
    for (const [text, pence] of [
      ["20", 2000], ["20.5", 2050], ["£20.50", 2050], [" 0.05 ", 5], ["-5", null], ["5.555", null], ["", null], ["abc", null],
    ]) assert.equal(parseAmount(text), pence, text);
  });

  await t.test("the cash keypad works in pence", () => {
    const typed = (keys) => keys.reduce(keypadPress, 0);
    assert.equal(typed(["2", "0", "0", "0"]), 2000);
    assert.equal(typed(["5", "00"]), 500);
    assert.equal(typed(["1", "2", "3", "back"]), 12);
    assert.equal(typed(["9", "9", "C"]), 0);
    assert.equal(typed(["x"]), 0);
    assert.equal(typed(Array(12).fill("9")), 99999999, "stops at a sane maximum");
  });
});

test("service charge is worked in hundredths of a percent and rounded half up", () => {
  for (const [subtotal, percent, charge] of [
    [1000, 12.5, 125],
    [1234, 12.5, 154], // 154.25
    [1236, 12.5, 155], // 154.5 rounds up
    [999, 10, 100], // 99.9
    [3330, 12.5, 416], // 416.25
    [1000, 0, 0],
    [0, 12.5, 0],
    [101, 33.33, 34], // 33.6633
  ]) assert.equal(serviceChargeOn(subtotal, percent), charge, `${percent}% of ${subtotal}`);
});

test("order totals", async (t) => {
  const order = (lines, { sc = true, percent = 12.5, payments = [] } = {}) => ({ lines, serviceCharge: sc, serviceChargePercent: percent, payments });
  const burger = { unitPrice: 1550, qty: 2, modifiers: [{ price: 120 }, { price: 150 }] };
  const half = { unitPrice: 560, qty: 1, modifiers: [{ price: -270 }] };

  await t.test("modifiers change the unit price, never below zero", () => {
    assert.equal(unitPrice(burger), 1820);
    assert.equal(unitPrice(half), 290);
    assert.equal(unitPrice({ unitPrice: 100, modifiers: [{ price: -500 }] }), 0);
  });

  await t.test("subtotal, service charge and total", () => {
    const t1 = orderTotals(order([burger, half]));
    assert.deepEqual(
      { items: t1.items, subtotal: t1.subtotal, serviceCharge: t1.serviceCharge, total: t1.total, due: t1.due },
      { items: 3, subtotal: 3930, serviceCharge: 491, total: 4421, due: 4421 },
    );
  });

  await t.test("service charge switched off", () => {
    const t2 = orderTotals(order([burger], { sc: false }));
    assert.equal(t2.serviceCharge, 0);
    assert.equal(t2.serviceChargePercent, 0);
    assert.equal(t2.total, 3640);
  });

  await t.test("payments reduce what is due and never make it negative", () => {
    const t3 = orderTotals(order([half], { sc: false, payments: [{ amount: 200 }] }));
    assert.equal(t3.due, 90);
    assert.equal(orderTotals(order([half], { sc: false, payments: [{ amount: 290, change: 710 }] })).change, 710);
  });
});

test("cash tendered against what is due", () => {
  for (const [due, tendered, expected] of [
    [1250, 2000, { amount: 1250, change: 750, remaining: 0 }],
    [1250, 1250, { amount: 1250, change: 0, remaining: 0 }],
    [1250, 1000, { amount: 1000, change: 0, remaining: 250 }],
    [1250, 0, { amount: 0, change: 0, remaining: 1250 }],
    [1250, 12.5, { amount: 0, change: 0, remaining: 1250 }],
  ]) assert.deepEqual(cashTender(due, tendered), expected, `${tendered} for ${due}`);
});

test("quick tender buttons", () => {
  for (const [due, buttons] of [
    [1250, [1250, 1300, 1500, 2000, 5000]],
    [2000, [2000, 5000]],
    [437, [437, 500, 1000, 2000, 5000]],
    [6120, [6120, 6200, 6500, 7000]],
    [0, []],
  ]) assert.deepEqual(quickTenders(due), buttons, String(due));
});
