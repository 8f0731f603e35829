// The flows of a night, each at every screen size: a cash sale with one-tap items and the
// keyboard keypad; discounts, a changed price, a split bill paid part by part with a tip;
// courses, seats, tables and a sent item taken off; refunds; and a night closed with a Z
// report whose figures are worked out by hand below.

import { test } from "node:test";
import { escposRows, escposText } from "../escpos-text.mjs";
import { session, openTill, approveAs, addItem, giveReason, enterAmount, nextJob, jobsSince, jobCount, text, assert, WAIT, SIZES } from "./suite.mjs";

const paperOf = async (seen, target = "receipt") => escposText((await nextJob(seen, target)).bytes, 48);

/** Pays the order on screen in cash, the amount typed on the keyboard; gives the change shown. */
async function payCash(till, pence, { receipt = false } = {}) {
  await till.locator("#cash-btn").click();
  await till.locator("#cash-dialog").waitFor(WAIT);
  await till.keyboard.type(String(pence));
  await till.keyboard.press("Enter");
  await till.locator("#cash-done").waitFor(WAIT);
  const change = await text(till, "#cash-change");
  if (receipt) await till.locator("#cash-copy").click();
  await till.keyboard.press("Enter");
  await till.locator("#cash-dialog").waitFor({ state: "hidden", ...WAIT });
  return change;
}

/** Pays by card on the practice terminal with the tip button given ("No tip", "10%"...). */
async function payCard(till, tip = "No tip", { receipt = false } = {}) {
  await till.locator("#card-btn").click();
  await till.locator(".tip-btn", { hasText: tip }).click();
  await till.locator("#card-status", { hasText: "Card approved" }).waitFor({ timeout: 20000 });
  if (receipt) await till.locator("#card-receipt").click();
  await till.locator("#card-next").click();
}

async function manager(till, tile) {
  await till.locator("#manager-btn").click();
  await till.locator(`#${tile}`).click();
}

export function register() {
  for (const size of SIZES) {
    test(`a cash sale with one-tap items, the keyboard keypad, the kitchen display and a drawer opened without a sale (${size.name})`, async (t) => {
      const s = await session(size);
      const { till, kds } = await openTill(s, { kds: true });
      try {

        await t.test("two lagers and fish & chips in three taps, the newest line in view", async () => {
          await addItem(till, "Draught", "Harbour Lager");
          await addItem(till, "Draught", "Harbour Lager");
          await addItem(till, "Food", "Fish & Chips");
          assert.deepEqual(await till.locator(".line-name").allTextContents(), ["Harbour Lager", "Fish & Chips"]);
          assert.deepEqual(await till.locator(".line-qty").allTextContents(), ["2", "1"]);
          assert.deepEqual(await till.locator(".line-mods").allTextContents(), ["Pint"], "the usual size with one tap");
          await addItem(till, "Food", "Lantern Burger", ["Well done", "Cheddar"]);
          assert.ok(await till.locator(".line", { hasText: "Lantern Burger" }).isVisible(), "the newest line is in view");
          // 2 x 5.90 + 16.50 + 15.50 + 1.20 = 45.00; 12.5 % service 5.63.
          assert.equal(await text(till, "#t-subtotal"), "£45.00");
          assert.equal(await text(till, "#t-service"), "£5.63");
          assert.equal(await text(till, "#t-total"), "£50.63");
          await s.shot(till, "till");
        });

        await t.test("paid in cash typed on the keyboard; the drawer opens, the receipt prints when asked", async () => {
          const seen = jobCount();
          await till.locator("#cash-btn").click();
          await till.locator("#cash-dialog").waitFor(WAIT);
          await till.keyboard.type("60000");
          await till.keyboard.press("Backspace");
          assert.equal(await text(till, "#cash-tendered"), "£60.00");
          await s.shot(till, "till-cash");
          await till.keyboard.press("Enter");
          await till.locator("#cash-done").waitFor(WAIT);
          assert.equal(await text(till, "#cash-change"), "£9.37");
          assert.equal(escposRows((await nextJob(seen, "drawer")).bytes).drawer, true);
          assert.deepEqual(await jobsSince(seen, "receipt"), [], "no receipt until asked for");
          await till.locator("#cash-copy").click();
          const paper = await paperOf(seen);
          for (const line of [/^2 x Harbour Lager +£11\.80$/m, /^· Pint$/m, /^1 x Lantern Burger +£16\.70$/m, /^· Well done$/m, /^· Cheddar +\+1\.20$/m,
            /^Subtotal +£45\.00$/m, /^Service charge 12\.5% +£5\.63$/m, /^TOTAL +£50\.63$/m, /^VAT 20% of £45\.00 +£7\.50$/m, /^Cash tendered +£60\.00$/m, /^Change +£9\.37$/m]) {
            assert.match(paper, line);
          }
          await till.keyboard.press("Enter");
          assert.equal(await text(till, "#order-no"), "New order");
        });

        await t.test("the kitchen display has the food, the bar its drinks", async () => {
          await kds.bringToFront();
          const kitchen = kds.locator(".ticket", { hasText: "Lantern Burger" });
          await kitchen.waitFor(WAIT);
          assert.match(await kitchen.textContent(), /Well done · Cheddar/);
          assert.doesNotMatch(await kitchen.textContent(), /Harbour Lager/);
          await kds.locator(".ticket", { hasText: "Harbour Lager" }).waitFor(WAIT);
          await s.shot(kds, "kds");
          await kitchen.locator(".bump-btn").click();
          await kitchen.waitFor({ state: "detached", ...WAIT });
          await kds.locator("#recall-btn").click();
          await kds.locator(".ticket", { hasText: "Lantern Burger" }).waitFor(WAIT);
        });

        await t.test("the drawer without a sale needs a manager, and is counted", async () => {
          await till.bringToFront();
          const seen = jobCount();
          await manager(till, "drawer-btn");
          await approveAs(till);
          await giveReason(till, "Float check");
          assert.equal(escposRows((await nextJob(seen, "drawer")).bytes).drawer, true);
          await manager(till, "x-btn");
          await till.locator("#report-paper .paper-row").first().waitFor(WAIT);
          const x = await till.locator("#report-paper").textContent();
          assert.match(x, /No sale \(1\) +1/);
          assert.match(x, /· \d\d:\d\d Sam, approved by Alex: Float check/);
          await s.shot(till, "x-report");
          // What the manager reads on the screen is what the paper says, row by row.
          const shown = (await till.locator("#report-paper .paper-row").allTextContents()).map((r) => r.trimEnd());
          while (shown.at(-1) === "") shown.pop();
          const printed = jobCount();
          await till.locator("#report-print").click();
          assert.deepEqual((await paperOf(printed)).split("\n"), shown);
        });
        assert.deepEqual(s.realProblems(), []);
      } finally {
        await s.close();
      }
    });

    test(`discounts, a changed price and a bill split by items, paid part by part with a tip (${size.name})`, async (t) => {
      const s = await session(size);
      try {
        const { till } = await openTill(s);
        await addItem(till, "Draught", "Lantern Ale");
        await addItem(till, "Draught", "Lantern Ale");
        await addItem(till, "Food", "Mussels & Fries");
        await addItem(till, "Food", "Wild Mushroom Risotto");

        await t.test("2.00 off the mussels and the risotto at 12.00, each approved by a manager", async () => {
          await till.locator(".line", { hasText: "Mussels & Fries" }).click();
          await till.locator("#line-discount").click();
          const dlg = till.locator("#discount-dialog");
          await dlg.locator(".chip-btn", { hasText: /^Amount$/ }).click();
          await till.keyboard.type("200");
          assert.equal(await text(till, "#discount-off"), "Takes £2.00 off £14.50");
          await dlg.locator(".chip-btn", { hasText: "Complaint" }).click();
          await s.shot(till, "discount");
          await till.locator("#discount-apply").click();
          await approveAs(till);
          await till.locator(".line-discount", { hasText: "£2.00 off: Complaint" }).waitFor(WAIT);

          await till.locator(".line", { hasText: "Wild Mushroom Risotto" }).click();
          await till.locator("#line-price-btn").click();
          await enterAmount(till, 1200);
          await giveReason(till, "Manager's offer");
          await approveAs(till);
          await till.locator(".line-discount", { hasText: "Price changed from £13.50" }).waitFor(WAIT);
          // 11.20 + 12.50 + 12.00 = 35.70; service 4.46; total 40.16.
          assert.equal(await text(till, "#t-discount"), "−£2.00");
          assert.equal(await text(till, "#t-total"), "£40.16");
        });

        await t.test("equal shares add up, and a split by items gives each guest what they had", async () => {
          await till.locator("#split-btn").click();
          const dlg = till.locator("#split-dialog");
          await dlg.locator(".chip-btn", { hasText: "Equal shares" }).click();
          await dlg.locator('[aria-label="One share more"]').click();
          assert.deepEqual(await dlg.locator(".split-shares strong").allTextContents(), ["£13.39", "£13.39", "£13.38"]);
          await dlg.locator(".chip-btn", { hasText: "By items" }).click();
          // Guest 1: an ale and the mussels; guest 2: an ale and the risotto.
          await dlg.locator(".split-item", { hasText: "Lantern Ale" }).click();
          await dlg.locator(".split-item", { hasText: "Mussels" }).click();
          await dlg.locator(".split-guest-head", { hasText: "Guest 2" }).click();
          await dlg.locator(".split-item", { hasText: "Lantern Ale" }).click();
          await dlg.locator(".split-item", { hasText: "Risotto" }).click();
          // Service 4.46 shared 1.40 / 1.56 / 1.50 over 11.20 / 12.50 / 12.00: ales 6.30 each.
          assert.deepEqual(await dlg.locator(".split-guest-head span").allTextContents(), ["£20.36", "£19.80"]);
          await s.shot(till, "split");
          await till.locator("#split-confirm").click();
          await till.locator("#parts .part").first().waitFor(WAIT);
          assert.deepEqual(await till.locator("#parts .part").allTextContents(), ["Guest 1£20.36", "Guest 2£19.80"]);
        });

        await t.test("guest 1 in cash, guest 2 by card with a 12.5 % tip; one receipt for the table", async () => {
          assert.equal(await text(till, "#cash-btn"), "Cash Guest 1 £20.36");
          assert.equal(await payCash(till, 2500), "£4.64");
          assert.equal(await text(till, "#card-btn"), "Card Guest 2 £19.80");
          await s.shot(till, "split-part-paid");
          const seen = jobCount();
          // 12.5 % of 19.80 is 2.475: 2.48.
          await payCard(till, "12.5%", { receipt: true });
          const paper = await paperOf(seen);
          for (const line of [/^· £2\.00 off: Complaint +-2\.00$/m, /^1 x Wild Mushroom Risotto +£12\.00$/m, /^TOTAL +£40\.16$/m, /^VAT 20% of £35\.70 +£5\.95$/m,
            /^Cash tendered \(Guest 1\) +£25\.00$/m, /^Change +£4\.64$/m, /^Card \(Guest 2\) +£19\.80$/m, /^· Tip +£2\.48$/m]) {
            assert.match(paper, line);
          }
          assert.equal(await text(till, "#order-no"), "New order");
        });
        assert.deepEqual(s.realProblems(), []);
      } finally {
        await s.close();
      }
    });

    test(`a table on the floor plan: seats, courses called away, a sent item taken off with a void ticket (${size.name})`, async (t) => {
      const s = await session(size);
      const { till, kds } = await openTill(s, { kds: true });
      try {

        await t.test("table 4 from the floor plan", async () => {
          await till.locator("#tables-btn").click();
          await till.locator("#floor-dialog .table", { hasText: /^Table 4/ }).waitFor(WAIT);
          await s.shot(till, "floor");
          await till.locator("#floor-dialog .table", { hasText: /^Table 4/ }).click();
          await till.locator("#order-name-btn", { hasText: /^4$/ }).waitFor(WAIT);
          await addItem(till, "Food", "Seafood Chowder");
          await addItem(till, "Food", "Fish & Chips");
          await addItem(till, "Desserts", "Sticky Toffee Pudding");
          await addItem(till, "Draught", "Lantern Ale");
          for (const [item, seat] of [["Seafood Chowder", "Seat 1"], ["Fish & Chips", "Seat 2"]]) {
            await till.locator(".line", { hasText: item }).click();
            await till.locator(`#line-seats [aria-label="${seat}"]`).click();
            await till.locator("#line-save").click();
            await till.locator(".line", { hasText: `${item} ${seat.toLowerCase()}` }).waitFor(WAIT);
          }
          assert.deepEqual(await till.locator(".course-head").allTextContents(), ["Straight away", "Starters", "Mains", "Desserts"]);
        });

        await t.test("Send: the drinks and starters go, the mains and desserts wait", async () => {
          await till.locator("#send-btn").click();
          await kds.bringToFront();
          const starter = kds.locator(".ticket", { hasText: "Seafood Chowder" });
          await starter.waitFor(WAIT);
          assert.match(await starter.textContent(), /Starters/);
          assert.match(await starter.textContent(), /seat 1/);
          assert.doesNotMatch(await starter.textContent(), /Fish & Chips/);
          await kds.locator(".ticket", { hasText: "Lantern Ale" }).waitFor(WAIT);
          await till.bringToFront();
          assert.equal(await till.locator(".flag-held").count(), 2);
          assert.equal(await text(till, "#send-btn"), "Send Mains");
        });

        await t.test("Send Mains calls the mains away", async () => {
          await till.locator("#send-btn").click();
          await kds.bringToFront();
          const mains = kds.locator(".ticket", { hasText: "Away: Mains" });
          await mains.waitFor(WAIT);
          assert.match(await mains.textContent(), /Fish & Chips seat 2/);
          await till.bringToFront();
          assert.equal(await text(till, "#send-btn"), "Send Desserts");
        });

        await t.test("the fish taken off: a reason, a manager, and a void ticket for the kitchen", async () => {
          await till.locator(".line", { hasText: "Fish & Chips" }).click();
          assert.equal(await text(till, "#line-remove"), "Take off");
          await till.locator("#line-remove").click();
          await giveReason(till, "Kitchen cannot make it");
          await approveAs(till);
          await till.locator(".line.removed", { hasText: "Fish & Chips" }).waitFor(WAIT);
          // 9.50 + 7.50 + 5.60 = 22.60.
          assert.equal(await text(till, "#t-subtotal"), "£22.60");
          await kds.bringToFront();
          const voided = kds.locator(".ticket-void", { hasText: "Fish & Chips" });
          await voided.waitFor(WAIT);
          assert.match(await voided.textContent(), /VOID - do not make/);
          assert.match(await voided.textContent(), /Kitchen cannot make it/);
          await s.shot(kds, "kds-void");
        });

        await t.test("the table's status follows its order", async () => {
          await till.bringToFront();
          await till.locator("#bill-btn").click();
          await till.locator("#tables-btn").click();
          const four = till.locator("#floor-dialog .table", { hasText: /^Table 4/ });
          await four.waitFor(WAIT);
          assert.equal(await four.textContent(), "Table 4£25.43Bill printed");
          assert.equal(await till.locator("#floor-dialog .table").first().textContent(), "Table 12 seatsFree");
          await till.keyboard.press("Escape");
        });
        assert.deepEqual(s.realProblems(), []);
      } finally {
        await s.close();
      }
    });

    test(`refunds: an item back to the card, an order back in cash (${size.name})`, async () => {
      const s = await session(size);
      try {
        const { till } = await openTill(s);
        await addItem(till, "Bottles & cans", "Pale Ale 330 ml");
        await addItem(till, "Sides", "Chips");
        await payCard(till); // 5.20 + 4.50 = 9.70; service 1.21: 10.91
        await addItem(till, "Soft drinks", "Cola");
        await payCash(till, 360); // 3.20 + 0.40

        await manager(till, "paid-btn");
        await till.locator("#paid-list .paid-row").first().waitFor(WAIT);
        await s.shot(till, "paid-orders");
        // The newest first: the cola, then the ale and chips.
        await till.locator("#paid-list .paid-row").nth(1).locator("button", { hasText: "Refund" }).click();
        const dlg = till.locator("#refund-dialog");
        await dlg.locator(".chip-btn", { hasText: "Choose items" }).click();
        await dlg.locator('[aria-label="One Chips more"]').click();
        // Chips 4.50 and its share of the service charge (0.56 of 1.21).
        assert.equal(await text(till, "#refund-amount"), "£5.06");
        await dlg.locator(".chip-btn", { hasText: "Back to the card" }).click();
        await s.shot(till, "refund");
        let seen = jobCount();
        await till.locator("#refund-confirm").click();
        await approveAs(till);
        let paper = await paperOf(seen);
        assert.match(paper, /REFUND/);
        assert.match(paper, /^1 x Chips +-5\.06$/m);
        assert.match(paper, /^Back to the card +£5\.06$/m);
        assert.match(paper, /^By Sam, approved by Alex$/m);

        await till.locator("#paid-list .paid-row", { hasText: "£5.06 refunded" }).waitFor(WAIT);
        seen = jobCount();
        await till.locator("#paid-list .paid-row").first().locator("button", { hasText: "Refund" }).click();
        await dlg.locator(".chip-btn", { hasText: "Cash" }).click();
        await till.locator("#refund-confirm").click();
        await approveAs(till);
        paper = await paperOf(seen);
        assert.match(paper, /^Cash given back +£3\.60$/m);
        assert.equal(escposRows((await nextJob(seen, "receipt")).bytes).drawer, true, "the drawer opens for the cash");
        const cola = till.locator("#paid-list .paid-row", { hasText: "£3.60 refunded" });
        await cola.waitFor(WAIT);
        assert.equal(await cola.locator("button", { hasText: "Refund" }).isDisabled(), true, "nothing is left to refund");
        await till.keyboard.press("Escape");
        await manager(till, "x-btn");
        await till.locator("#report-paper .paper-row").first().waitFor(WAIT);
        assert.match(await till.locator("#report-paper").textContent(), /Refunds \(2\) +-8\.66/);
        assert.deepEqual(s.realProblems(), []);
      } finally {
        await s.close();
      }
    });

    test(`a night closed with a Z report, every figure checked by hand (${size.name})`, async () => {
      const s = await session(size);
      try {
        const { till } = await openTill(s);
        // 1. Two lagers and fish & chips: 28.30, service 3.54 (3.5375): 31.84 in cash from 40.00.
        await addItem(till, "Draught", "Harbour Lager");
        await addItem(till, "Draught", "Harbour Lager");
        await addItem(till, "Food", "Fish & Chips");
        assert.equal(await payCash(till, 4000), "£8.16");
        // 2. Burger and chips 20.00, 10 % off the order (2.00): 18.00, service 2.25: 20.25, by card
        //    with a 10 % tip of 2.03 (2.025).
        await addItem(till, "Food", "Lantern Burger");
        await addItem(till, "Sides", "Chips");
        await till.locator("#more-btn").click();
        await till.locator("#order-discount-btn").click();
        await till.locator("#discount-dialog .chip-btn", { hasText: "Regular" }).click();
        await till.locator("#discount-apply").click();
        await approveAs(till);
        assert.equal(await text(till, "#t-total"), "£20.25");
        await payCard(till, "10%");
        // 3. A cola, 3.20 and 0.40 service, paid in cash, then refunded in cash.
        await addItem(till, "Soft drinks", "Cola");
        await payCash(till, 360);
        await manager(till, "paid-btn");
        await till.locator("#paid-list .paid-row").first().locator("button", { hasText: "Refund" }).click();
        await till.locator("#refund-dialog .chip-btn", { hasText: "Cash" }).click();
        await till.locator("#refund-confirm").click();
        await approveAs(till);
        await till.locator("#paid-list .paid-row", { hasText: "£3.60 refunded" }).waitFor(WAIT);
        await till.keyboard.press("Escape");
        await till.locator("#paid-dialog").waitFor({ state: "hidden", ...WAIT });
        // 4. Onion rings sent, then the order voided.
        await addItem(till, "Sides", "Onion Rings");
        await till.locator("#send-btn").click();
        await till.locator(".line-sent").waitFor(WAIT);
        await till.locator("#more-btn").click();
        await till.locator("#void-btn").click();
        await giveReason(till, "Entered by mistake");
        await approveAs(till);
        // 5. An americano, coffee beans (zero-rated) and a brownie sent; the brownie taken off;
        //    2.90 + 9.00 and 1.49 service (1.4875): 13.39 in cash from 14.00.
        await addItem(till, "Hot drinks", "Americano");
        await addItem(till, "Hot drinks", "Coffee Beans 250 g");
        await addItem(till, "Desserts", "Chocolate Brownie");
        await till.locator("#send-btn").click();
        await till.locator(".line", { hasText: "Chocolate Brownie" }).click();
        await till.locator("#line-remove").click();
        await giveReason(till, "Long wait");
        await approveAs(till);
        assert.equal(await payCash(till, 1400), "£0.61");
        // A drawer opened without a sale.
        await manager(till, "drawer-btn");
        await approveAs(till);
        await giveReason(till, "Change for a guest");

        // The Z: a manager approves, counts 195.00 in the drawer.
        const seen = jobCount();
        await manager(till, "z-btn");
        await approveAs(till);
        await enterAmount(till, 19500);
        await till.locator("#report-paper .paper-row").first().waitFor(WAIT);
        assert.match(await till.locator("#report-paper").textContent(), /Preview - session still open/);
        await s.shot(till, "z-report");
        await till.locator("#report-close-session").click();
        const z = await paperOf(seen);
        for (const line of [
          /Z REPORT 1/,
          /^Orders paid +4$/m,
          /^Items sold +8$/m,
          // Before discounts 28.30 + 20.00 + 3.20 + 11.90; after them 61.40.
          /^Sales before discounts +£63\.40$/m,
          /^Discounts \(1\) +-2\.00$/m,
          /^Sales +£61\.40$/m,
          // 3.54 + 2.25 + 0.40 + 1.49
          /^Service charge +£7\.68$/m,
          /^TOTAL TAKINGS +£69\.08$/m,
          /^Refunds \(1\) +-3\.60$/m,
          /^NET TAKINGS +£65\.48$/m,
          /^Tips on cards +£2\.03$/m,
          // At 20 %: VAT 4.72 + 3.00 + 0.53 + 0.48 on 28.30, 18.00, 3.20, 2.90; the beans at 0 %.
          /^20% gross +£52\.40\n· net +£43\.67\n· VAT +£8\.73$/m,
          /^0% gross +£9\.00\n· net +£9\.00\n· VAT +£0\.00$/m,
          // 31.84 + 3.60 + 13.39; tendered 40.00 + 3.60 + 14.00; change 8.16 + 0.61.
          /^Cash \(3\) +£48\.83$/m,
          /^· Tendered +£57\.60$/m,
          /^· Change given +£8\.77$/m,
          /^Card \(1\) +£20\.25$/m,
          /^· Tips +£2\.03$/m,
          /^Refunded in cash +-3\.60$/m,
          // The float 150.00, 48.83 taken, 3.60 given back: 195.23; 195.00 counted.
          /^Cash float +£150\.00$/m,
          /^Cash expected in drawer +£195\.23$/m,
          /^Cash counted +£195\.00$/m,
          /^Short by +0\.23$/m,
          /^Sam \(4 orders\) +£69\.08$/m,
          /^#0002 Whole order: 10% off +-2\.00$/m,
          /^Voids \(2\) +-11\.80$/m,
          /^#0004 Whole order +-4\.80$/m,
          /^· Entered by mistake - Sam, approved by Alex$/m,
          /^#0005 1 x Chocolate Brownie +-7\.00$/m,
          /^#0003 in cash +-3\.60$/m,
          /^No sale \(1\) +1$/m,
          /Session closed\. Counters reset\./,
        ]) assert.match(z, line);
        await till.locator("#manager-btn").click();
        assert.match(await text(till, "#session-label"), /^Session 2 /);
        assert.deepEqual(s.realProblems(), []);
      } finally {
        await s.close();
      }
    });
  }
}
