import { test } from "node:test";
import assert from "node:assert/strict";
import { receiptFor, kitchenSlip, refundSlip, layoutText, wrap } from "../../../app/js/receipt.js";
import { reportSlip } from "../../../app/js/report-slip.js";
import { refundFor, withRefund } from "../../../app/js/refunds.js";
import { readSettings } from "../../../app/js/settings.js";
import { summarize, firstSession } from "../../../app/js/reports.js";
import * as O from "../../../app/js/order.js";
import { checkModifiers } from "../../../app/js/menu.js";
import { receiptBytes } from "../../../app/bridge/escpos.mjs";
import { escposRows, escposText } from "../escpos-text.mjs";
import { menu, ids, at } from "./fixtures.mjs";

const { settings } = readSettings({
  tillName: "Bar 2",
  venueName: "Fixture Inn",
  paperWidth: 32,
  serviceCharge: { percent: 10, label: "Service" },
  receipt: { header: ["Fixture Inn", "1 Quay Street"], footer: ["Thank you!"] },
});

function paidOrder() {
  const lineId = ids("l");
  let o = O.newOrder({ id: "o1", number: 42, till: "Bar 2", session: 1, now: at(0), serviceChargePercent: 10 });
  const add = (itemId, keys, qty) => {
    const item = menu.item(itemId);
    o = O.addItem(o, item, checkModifiers(menu, item, keys).modifiers, { lineId: lineId(), now: at(0), qty });
  };
  add("burger", ["extras:cheese", "extras:bacon"], 2);
  add("ale", ["size:half"], 1);
  o = O.setLineNote(o, o.lines[0].id, "no onions");
  return O.payCash(o, 5000, at(3)).order; // (1820*2 + 290) = 3930 + 393 = 4323; change 677
}

test("the receipt of a cash sale", () => {
  const doc = receiptFor(paidOrder(), settings, { openDrawer: true });
  const txt = layoutText(doc);
  assert.ok(txt.every((r) => [...r].length === 32 || [...r].length === 16), "every row fills the paper");
  const body = txt.map((r) => r.trimEnd()).join("\n");
  for (const expected of [
    /^ +Fixture Inn/m,
    /^Order #0042 +Bar 2$/m,
    /^2 x Burger +£36\.40$/m,
    /^· Cheese +\+1\.20$/m,
    /^· Bacon +\+1\.50$/m,
    /^· Note: no onions$/m,
    /^1 x Ale +£2\.90$/m,
    /^· Half +-2\.70$/m,
    /^Subtotal +£39\.30$/m,
    /^Service 10% +£3\.93$/m,
    /^TOTAL +£43\.23$/m,
    /^Cash tendered +£50\.00$/m,
    /^Change +£6\.77$/m,
    /^ +Thank you!/m,
  ]) assert.match(body, expected);
  assert.equal(doc.openDrawer, true);
});

test("long lines wrap at words and the amount keeps its column", () => {
  assert.deepEqual(wrap("one two three", 7), ["one two", "three"]);
  assert.deepEqual(wrap("abcdefghij", 4), ["abcd", "efgh", "ij"]);
  assert.deepEqual(wrap("", 4), [""]);
  const doc = { width: 20, lines: [{ type: "pair", left: "3 x Wild Mushroom Risotto", right: "£40.50" }] };
  assert.deepEqual(layoutText(doc), ["3 x Wild Mushroom   ", "Risotto       £40.50"]);
});

test("every slip the till prints is a layout the print bridge accepts, and prints as previewed", () => {
  const order = paidOrder();
  const ticket = { orderNumber: 42, orderName: "Table 4", createdAt: at(1), lines: [{ name: "Burger", qty: 2, modifiers: ["Cheese"], note: "no onions" }] };
  const report = summarize([order], firstSession(at(0), 10000), { kind: "Z", now: at(60), till: "Bar 2", categories: menu.categories, counted: 14000 });
  const refund = { ...refundFor(order, "whole"), method: "cash", reason: "Cold", at: at(5), byName: "Sam", approvedByName: "Mo" };
  for (const [name, doc] of [
    ["receipt", receiptFor(order, settings, { openDrawer: true })],
    ["bill", receiptFor({ ...order, status: "open", payments: [] }, settings)],
    ["kitchen", kitchenSlip(ticket, "Kitchen", 32)],
    ["void ticket", kitchenSlip({ ...ticket, kind: "void", reason: "Guest left" }, "Kitchen", 32)],
    ["refund", refundSlip(refund, withRefund(order, refund), settings)],
    ["report", reportSlip(report, settings)],
    ["closed report", reportSlip(report, settings, { closed: true })],
  ]) {
    const bytes = receiptBytes(doc, { width: 48, drawerKick: true });
    const printed = escposText(bytes, doc.width);
    const previewed = layoutText(doc).map((r) => r.trimEnd()).join("\n").replace(/\n+$/, "");
    assert.equal(printed, previewed, name);
    assert.equal(escposRows(bytes).drawer, name === "receipt", `${name}: drawer`);
    assert.equal(escposRows(bytes).cut, true, `${name}: cut`);
  }
});

test("a till that counts in euro prints the euro sign, in the printer's code page", () => {
  for (const [locale, total, pattern] of [
    ["en-IE", "€43.23", /^TOTAL +€43\.23$/m],
    ["de-DE", "43,23\u00a0€", /^TOTAL +43,23 €$/m],
  ]) {
    const euro = readSettings({ paperWidth: 32, currency: "EUR", locale, serviceCharge: { percent: 10, label: "Service" } }).settings;
    const doc = receiptFor(paidOrder(), euro);
    assert.ok(doc.lines.some((l) => l.right === total), `${locale}: the total as on screen`);
    for (const [codePage, euroByte, poundByte] of [[858, 0xd5, 0x9c], [1252, 0x80, 0xa3]]) {
      const bytes = receiptBytes(doc, { codePage });
      assert.ok(bytes.includes(euroByte), `${locale}, code page ${codePage}: the euro sign's byte`);
      assert.ok(!bytes.includes(poundByte), `${locale}, code page ${codePage}: no pound sign`);
    }
    assert.match(escposText(receiptBytes(doc, {}), 32), pattern);
  }
});

test("the Z report says the session is closed only once it is", () => {
  const report = summarize([paidOrder()], firstSession(at(0), 10000), { kind: "Z", now: at(60), till: "Bar 2", categories: menu.categories });
  const preview = layoutText(reportSlip(report, settings)).join("\n");
  const printed = layoutText(reportSlip(report, settings, { closed: true })).join("\n");
  assert.doesNotMatch(preview, /Session closed/);
  assert.match(preview, /Preview - session still open/);
  assert.match(printed, /Session closed\. Counters reset\./);
  assert.doesNotMatch(printed, /Preview/);
});

test("a card receipt with discounts, VAT and a tip, and no terminal reference on it", () => {
  const lineId = ids("c");
  let o = O.newOrder({ id: "o2", number: 43, till: "Bar 2", session: 1, now: at(0), serviceChargePercent: 0, staff: { id: "s1", name: "Sam" } });
  o = O.addItem(o, { ...menu.item("chips"), vatRate: 20 }, [], { lineId: lineId(), now: at(0), qty: 2 });
  o = O.addItem(o, { ...menu.item("cola"), vatRate: 0 }, [], { lineId: lineId(), now: at(0) });
  const ok = { by: "s1", byName: "Sam", approvedBy: "m1", approvedByName: "Mo", at: at(1) };
  o = O.setLineDiscount(o, o.lines[0].id, { kind: "percent", value: 10, reason: "Cold" }, ok, at(1));
  o = O.setOrderDiscount(o, { kind: "amount", value: 100, reason: "Regular" }, ok, at(1));
  // Chips 9.00 - 0.90 = 8.10, cola 3.20: 11.30 - 1.00 = 10.30; the 1.00 shared 72 / 28.
  o = O.payCard(o, 1030, "pi_practice_abc123", at(2), { tip: 150 });
  const body = layoutText(receiptFor(o, settings)).map((r) => r.trimEnd()).join("\n");
  for (const expected of [
    /^Served by Sam$/m,
    /^2 x Chips +£9\.00$/m,
    /^· 10% off: Cold +-0\.90$/m,
    /^Discount: Regular +-1\.00$/m,
    /^Subtotal +£10\.30$/m,
    /^TOTAL +£10\.30$/m,
    /^VAT 20% of £7\.38 +£1\.23$/m,
    /^VAT 0% of £2\.92 +£0\.00$/m,
    /^Card +£10\.30$/m,
    /^· Tip +£1\.50$/m,
  ]) assert.match(body, expected);
  assert.doesNotMatch(body, /pi_practice/);
});
