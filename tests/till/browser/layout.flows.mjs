// Every screen of the till and the kitchen display at the four screen sizes: nothing off the
// screen, every control at least 44 px, and an accessibility scan (axe-core) without serious
// or critical violations, contrast included. Screenshots of each go outside the repository.

import { test } from "node:test";
import { session, signIn, addItem, checkTargets, axeScan, text, assert, WAIT, SAM, SIZES } from "./suite.mjs";

export function register() {
  for (const size of SIZES) {
    test(`every screen fits, is large enough to tap and passes the accessibility scan (${size.name})`, async (t) => {
      const s = await session(size, { bypassCSP: true });
      try {
        const till = await s.open("/", "till");
        const check = async (name) => {
          await till.waitForTimeout(200); // the sheet's opening animation
          await s.shot(till, `screen-${name}`);
          await checkTargets(till, `${name} at ${size.name}`);
          await axeScan(till, `${name} at ${size.name}`);
        };
        const open = async (name, how, dialog) => {
          await t.test(name, async () => {
            try {
              await how();
              if (dialog) await till.locator(dialog).waitFor(WAIT);
              await check(name);
            } finally {
              // Whatever the outcome, the next screen starts from the till itself.
              for (let i = 0; i < 3 && (await till.locator("dialog[open]").count()); i++) await till.keyboard.press("Escape");
            }
          });
        };

        await t.test("sign-in", async () => {
          await check("sign-in");
          await till.locator("#signin-dialog .staff-tile", { hasText: "Sam" }).click();
          await check("sign-in-pin");
          await till.keyboard.type(SAM.pin);
          await till.keyboard.press("Enter");
          await till.locator("#signin-dialog").waitFor({ state: "hidden", ...WAIT });
        });

        await t.test("an order with the total and pay buttons on screen", async () => {
          for (const [cat, item] of [["Draught", "Lantern Ale"], ["Food", "Fish & Chips"], ["Food", "Seafood Chowder"], ["Desserts", "Brownie"], ["Soft drinks", "Cola"], ["Hot drinks", "Flat White"], ["Wine", "Prosecco 125 ml"], ["Sides", "Chips"]]) {
            await addItem(till, cat, item.replace("Brownie", "Chocolate Brownie"));
          }
          for (const sel of ["#t-total", "#cash-btn", "#card-btn", "#send-btn", "#more-btn"]) assert.equal(await till.locator(sel).isVisible(), true, sel);
          // The line added last is in view in the list of lines, however the list scrolled.
          const [list, last] = await Promise.all([till.locator("#lines").boundingBox(), till.locator(".line", { has: till.locator(".line-name", { hasText: /^Chips$/ }) }).boundingBox()]);
          assert.ok(last.y >= list.y - 1 && last.y + last.height <= list.y + list.height + 1, `the newest line lies in view: ${JSON.stringify({ list, last })}`);
          await check("order");
        });

        await open("choices", () => till.locator(".item", { hasText: "Chips" }).locator(".item-opts").click(), "#modifier-dialog");
        await open("line", () => till.locator(".line", { hasText: "Fish & Chips" }).click(), "#line-dialog");
        await open("cash", () => till.locator("#cash-btn").click(), "#cash-dialog");
        await open("tip", () => till.locator("#card-btn").click(), "#tip-dialog");
        await open("split", () => till.locator("#split-btn").click(), "#split-dialog");
        await open("more", () => till.locator("#more-btn").click(), "#more-dialog");
        await open("discount", async () => {
          await till.locator("#more-btn").click();
          await till.locator("#order-discount-btn").click();
        }, "#discount-dialog");
        await open("approval", async () => {
          await till.locator("#more-btn").click();
          await till.locator("#order-discount-btn").click();
          await till.locator("#discount-apply").click();
        }, "#approval-dialog");
        await open("floor plan", () => till.locator("#tables-btn").click(), "#floor-dialog");
        await open("open orders", () => till.locator("#orders-btn").click(), "#orders-dialog");
        await open("manager", () => till.locator("#manager-btn").click(), "#manager-dialog");
        await open("x report", async () => {
          await till.locator("#manager-btn").click();
          await till.locator("#x-btn").click();
        }, "#report-dialog");
        await open("reason", async () => {
          await till.locator("#more-btn").click();
          await till.locator("#void-btn").click();
        }, "#reason-dialog");
        await open("price change", async () => {
          await till.locator(".line", { hasText: "Fish & Chips" }).click();
          await till.locator("#line-price-btn").click();
        }, "#amount-dialog");
        const managerTile = async (tile) => {
          await till.locator("#manager-btn").click();
          await till.locator(`#${tile}`).click();
        };
        await open("print queue", () => managerTile("queue-btn"), "#queue-dialog");
        await open("till settings", () => managerTile("problems-btn"), "#problems-dialog");
        await open("software update", async () => {
          await managerTile("update-btn");
          await till.locator("#update-dialog .upd-card").first().waitFor(WAIT);
        }, "#update-dialog");

        await t.test("the manager's venue screen", async () => {
          await till.locator("#staff-btn").click();
          await signIn(till, { name: "Alex", pin: "2468" });
          await till.locator("#manager-btn").click();
          await till.locator("#venue-btn").click();
          await till.locator("#venue-dialog").waitFor(WAIT);
          for (const part of ["Menu", "Categories", "Choices", "Staff", "Tables", "Settings", "Venue file"]) {
            await till.locator("#venue-dialog .chip-btn", { hasText: new RegExp(`^${part}$`) }).click();
            await check(`venue-${part.toLowerCase().replace(" ", "-")}`);
          }
          await till.locator("#venue-dialog .chip-btn", { hasText: /^Menu$/ }).click();
          await till.locator("#venue-dialog .vf-row").first().click();
          await check("venue-item");
          await till.keyboard.press("Escape");
        });

        await t.test("the kitchen display", async () => {
          await till.locator("#send-btn").click();
          const kds = await s.open("/kds.html", "kds");
          await kds.locator(".ticket").first().waitFor(WAIT);
          await kds.waitForTimeout(200);
          await s.shot(kds, "screen-kds");
          await checkTargets(kds, `kitchen display at ${size.name}`);
          await axeScan(kds, `kitchen display at ${size.name}`);
          assert.match(await text(kds, ".bump-btn"), /^Done$/);
        });

        await t.test("the order paid, the paid orders and a refund", async () => {
          await till.bringToFront();
          await till.locator("#cash-btn").click();
          await till.locator(".quick-btn").first().click();
          await till.locator("#cash-take").click();
          await till.locator("#cash-done").waitFor(WAIT);
          await check("cash-paid");
          await till.locator("#cash-next").click();
          await till.locator("#cash-dialog").waitFor({ state: "hidden", ...WAIT });
          await till.locator("#manager-btn").click();
          await till.locator("#paid-btn").click();
          await till.locator("#paid-list .paid-row").first().waitFor(WAIT);
          await check("paid-orders");
          await till.locator("#paid-list .paid-row").first().locator("button", { hasText: "Refund" }).click();
          await till.locator("#refund-dialog").waitFor(WAIT);
          await check("refund");
          for (let i = 0; i < 3 && (await till.locator("dialog[open]").count()); i++) await till.keyboard.press("Escape");
        });
        assert.deepEqual(s.realProblems(), []);
      } finally {
        await s.close();
      }
    });
  }
}
