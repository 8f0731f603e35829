import { test } from "node:test";
import assert from "node:assert/strict";
import { receiptFor, kitchenSlip, reportSlip, layoutText, wrap } from "../../../app/js/receipt.js";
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
  const report = summarize([order], firstSession(at(0), 10000), { kind: "Z", now: at(60), till: "Bar 2", categories: menu.categories });
  for (const [name, doc] of [
    ["receipt", receiptFor(order, settings, { openDrawer: true })],
    ["bill", receiptFor({ ...order, status: "open", payments: [] }, settings)],
    ["kitchen", kitchenSlip(ticket, "Kitchen", 32)],
    ["report", reportSlip(report, settings)],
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
  const preview = layoutText(reportSlip(report, settings, { preview: true })).join("\n");
  const printed = layoutText(reportSlip(report, settings)).join("\n");
  assert.doesNotMatch(preview, /Session closed/);
  assert.match(preview, /PREVIEW: session still open/);
  assert.match(printed, /Session closed\. Counters reset\./);
});
