// Browser tests of the till pages in headless Chromium, against the real print bridge in
// test mode (print jobs become files), on a scratch install root.
//
//   node --test tests/till/browser/till.browser.mjs     (tests/till/run installs what it needs)

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { addItem, launchBrowser, makeInstall, printJobs, screenshotDir, startBridge, text, tillSession, WAIT } from "./harness.mjs";
import { startFeed } from "./feed.mjs";
import { escposRows, escposText } from "../escpos-text.mjs";
import { hashPin } from "../../../app/bridge/guard.mjs";
import { scope } from "../../lib/bridge.mjs";

const SERVED = /^\/(index\.html|kds\.html|manifest\.webmanifest|sw\.js|config\.js|(css|js|assets)\/.+|api\/.+)?$/;

let install;
let bridge;
let feed;
let browser;
const shots = screenshotDir();
const hooks = scope();

before(async () => {
  install = await makeInstall(hooks);
  feed = await startFeed(hooks, install);
  bridge = await startBridge(hooks, install, { env: { BL_EPOS_ALLOW_TEST_FEED: "1" } });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await hooks.run();
});

/** A fresh browser profile (its own local database) on the bridge of these tests. */
const session = () => tillSession(browser, bridge.base);

/** Waits until the bridge has written a print job after the ones already seen. */
async function nextJob(seen, target) {
  for (let i = 0; i < 300; i++) {
    const job = printJobs(install).slice(seen).find((j) => j.target === target);
    if (job) return job;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no ${target} job was printed`);
}

test("the till opens with no console errors and needs nothing outside the served set", async () => {
  const s = await session();
  try {
    const page = await s.open("/", "till");
    await page.locator("#bridge-chip", { hasText: "Printer ready" }).waitFor(WAIT);
    assert.equal(await text(page, "#venue-name"), "The Harbour Lantern");
    assert.equal(await page.locator("#test-chip").isVisible(), true, "the bridge's test mode is shown");
    assert.ok((await page.locator(".item").count()) > 0, "the first category's items are shown");
    const kds = await s.open("/kds.html", "kds");
    await kds.locator(".station", { hasText: "Kitchen" }).waitFor(WAIT);
    await page.evaluate(() => navigator.serviceWorker.ready);
    assert.deepEqual(s.problems, []);
    const outside = [...s.paths].filter((p) => !SERVED.test(p));
    assert.deepEqual(outside, [], "every file the pages asked for is one the bridge serves");
    assert.ok(s.paths.has("/config.js"), "the venue's settings were loaded");
  } finally {
    await s.close();
  }
});

test("a cash sale, its receipt, the kitchen display and the Z report", async (t) => {
  const s = await session();
  const till = await s.open("/", "till");
  const kds = await s.open("/kds.html", "kds");
  const seen = printJobs(install).length;
  try {
    // Two pages of one browser stand for two screens; the one being tapped is brought to
    // the front, as a background tab's animation frames are held back.
    await t.test("an order of two items with modifiers", async () => {
      await till.bringToFront();
      await addItem(till, "Food", "Lantern Burger", ["Well done", "Cheddar"]);
      await addItem(till, "Draught", "Lantern Ale", ["Half"]);
      await till.locator(".line").nth(1).waitFor(WAIT);
      assert.deepEqual(await till.locator(".line-name").allTextContents(), ["Lantern Burger", "Lantern Ale"]);
      assert.deepEqual(await till.locator(".line-mods").allTextContents(), ["Well done, Cheddar", "Half"]);
      // 15.50 + 1.20 cheddar, 5.60 - 2.70 for a half: 19.60, and 12.5 % service is 2.45.
      assert.equal(await text(till, "#t-subtotal"), "£19.60");
      assert.equal(await text(till, "#t-service"), "£2.45");
      assert.equal(await text(till, "#t-total"), "£22.05");
      await till.screenshot({ path: join(shots, "till.png") });
    });

    await t.test("paid in cash with change", async () => {
      await till.locator("#cash-btn").click();
      await till.locator("#cash-dialog").waitFor(WAIT);
      await till.locator(".quick-btn", { hasText: /^£50\.00$/ }).click();
      await till.locator("#cash-take").click();
      await till.locator("#cash-done").waitFor(WAIT);
      assert.equal(await text(till, "#cash-change"), "£27.95");
      await till.screenshot({ path: join(shots, "till-cash.png") });
      await till.locator("#cash-next").click();
      assert.equal(await text(till, "#order-no"), "New order");
    });

    await t.test("the receipt file holds the items, the total and the change, and opens the drawer", async () => {
      const job = await nextJob(seen, "receipt");
      const paper = escposText(job.bytes, 48);
      for (const line of [
        /^1 x Lantern Burger +£16\.70$/m,
        /^· Well done$/m,
        /^· Cheddar +\+1\.20$/m,
        /^1 x Lantern Ale +£2\.90$/m,
        /^· Half +-2\.70$/m,
        /^Subtotal +£19\.60$/m,
        /^Service charge 12\.5% +£2\.45$/m,
        /^TOTAL +£22\.05$/m,
        /^Cash tendered +£50\.00$/m,
        /^Change +£27\.95$/m,
      ]) assert.match(paper, line);
      assert.equal(escposRows(job.bytes).drawer, true);
    });

    await t.test("the kitchen display shows the tickets and bumps them", async () => {
      await kds.bringToFront();
      const kitchen = kds.locator(".ticket", { hasText: "Lantern Burger" });
      await kitchen.waitFor(WAIT);
      assert.match(await kitchen.textContent(), /Well done · Cheddar/);
      assert.doesNotMatch(await kitchen.textContent(), /Lantern Ale/, "drinks go to the bar's ticket");
      await kds.locator(".ticket", { hasText: "Lantern Ale" }).waitFor(WAIT);
      await kds.screenshot({ path: join(shots, "kds.png") });

      await kds.locator(".station", { hasText: "Kitchen" }).click();
      assert.equal(await kds.locator(".ticket").count(), 1);
      await kitchen.locator(".bump-btn").click();
      await kitchen.waitFor({ state: "detached", ...WAIT });
      await kds.locator("#rail-empty").waitFor(WAIT);
      await kds.locator(".station", { hasText: "All stations" }).click();
      assert.deepEqual(await kds.locator(".ticket .tl-name").allTextContents(), ["Lantern Ale"], "the bar's ticket is still open");

      await kds.locator("#recall-btn").click();
      await kds.locator(".ticket", { hasText: "Lantern Burger" }).waitFor(WAIT);
    });

    await t.test("the manager opens the cash drawer without a sale", async () => {
      const before = printJobs(install).length;
      await till.bringToFront();
      await till.locator("#manager-btn").click();
      await till.locator("#drawer-btn").click();
      const job = await nextJob(before, "drawer");
      assert.equal(escposRows(job.bytes).drawer, true);
    });

    await t.test("the Z report prints the session and starts the next one", async () => {
      const before = printJobs(install).length;
      await till.bringToFront();
      await till.locator("#manager-btn").click();
      await till.locator("#z-btn").click();
      await till.locator("#report-close-session").click();
      const paper = escposText((await nextJob(before, "receipt")).bytes, 48);
      assert.match(paper, /Z REPORT 1/);
      assert.match(paper, /^Orders paid +1$/m);
      assert.match(paper, /^TOTAL TAKINGS +£22\.05$/m);
      // The template's float of 150.00 and the 22.05 taken in cash.
      assert.match(paper, /^Cash expected in drawer +£172\.05$/m);
      await till.locator("#manager-btn").click();
      assert.match(await text(till, "#session-label"), /^Session 2 /);
    });

    // The bridge's refusals of the PIN are answers with status 403 or 429, which the browser notes.
    assert.deepEqual(s.problems.filter((p) => !/status of (403|429)/.test(p) || !p.endsWith("/api/update/approve)")), []);
  } finally {
    await s.close();
  }
});

test("card payments through the bridge's practice terminal", async (t) => {
  const s = await session();
  try {
    const till = await s.open("/", "till");

    await t.test("an approved card payment prints its receipt without opening the drawer", async () => {
      const seen = printJobs(install).length;
      await addItem(till, "Soft drinks", "Orange Juice", null);
      await till.locator("#card-btn").click();
      await till.locator("#card-practice").waitFor(WAIT);
      await till.locator("#card-status", { hasText: "Card approved" }).waitFor({ timeout: 20000 });
      await till.locator("#card-next").click();
      const job = await nextJob(seen, "receipt");
      const paper = escposText(job.bytes, 48);
      // 3.20 and 12.5 % service (0.40).
      assert.match(paper, /^TOTAL +£3\.60$/m);
      assert.match(paper, /^Card pi_practice_\w+ +£3\.60$/m);
      assert.equal(escposRows(job.bytes).drawer, false);
    });

    await t.test("a reload while the guest is at the terminal follows the same payment up", async () => {
      const seen = printJobs(install).length;
      await addItem(till, "Soft drinks", "Ginger Beer", null);
      await till.locator("#card-btn").click();
      await till.locator("#card-status", { hasText: "present their card" }).waitFor(WAIT);
      await till.reload();
      await till.waitForSelector("body.ready", WAIT);
      await till.locator("#card-status", { hasText: "Card approved" }).waitFor({ timeout: 20000 });
      await till.locator("#card-next").click();
      const paper = escposText((await nextJob(seen, "receipt")).bytes, 48);
      assert.match(paper, /^1 x Ginger Beer +£3\.40$/m);
      assert.match(paper, /^Card pi_practice_\w+ +£3\.83$/m);
      assert.equal(printJobs(install).slice(seen).filter((j) => j.target === "receipt").length, 1, "one payment, one receipt");
    });
    assert.deepEqual(s.problems, []);
  } finally {
    await s.close();
  }
});

test("an order sent to the kitchen before payment, then voided, comes off the display", async () => {
  const s = await session();
  try {
    const till = await s.open("/", "till");
    const kds = await s.open("/kds.html?station=kitchen", "kds");
    await till.bringToFront();
    await addItem(till, "Sides", "Onion Rings", null);
    await till.locator("#send-btn").click();
    const ticket = kds.locator(".ticket", { hasText: "Onion Rings" });
    await ticket.waitFor(WAIT);
    assert.equal(await till.locator(".line-sent").count(), 1, "the line is marked as sent");
    await till.locator("#void-btn").click();
    await till.locator("#void-reasons .chip-btn", { hasText: "Guest left" }).click();
    await till.locator("#void-confirm").click();
    await ticket.waitFor({ state: "detached", ...WAIT });
    await till.locator("#manager-btn").click();
    await till.locator("#x-btn").click();
    await till.locator("#report-paper .paper-row").first().waitFor(WAIT);
    assert.match(await till.locator("#report-paper").textContent(), /Voided orders \(1\) +£4\.80/);
    assert.deepEqual(s.problems, []);
  } finally {
    await s.close();
  }
});

test("an unpaid order survives a reload and a restart of the bridge", async (t) => {
  const s = await session();
  try {
    let till = await s.open("/", "till");
    await till.evaluate(() => navigator.serviceWorker.ready);

    await t.test("the order is kept over a reload", async () => {
      await addItem(till, "Food", "Fish & Chips", []);
      await addItem(till, "Soft drinks", "Orange Juice", null);
      await addItem(till, "Soft drinks", "Orange Juice", null);
      await till.locator(".line", { hasText: "Fish & Chips" }).click();
      await till.locator("#line-note").fill("no peas");
      await till.locator("#line-save").click();
      await till.locator("#order-name-btn").click();
      await till.locator("#table-chips .chip-btn", { hasText: /^Table 4$/ }).click();
      await till.locator("#name-save").click();
      await till.locator(".line-note", { hasText: "no peas" }).waitFor(WAIT);
      const total = await text(till, "#t-total");

      await till.reload();
      await till.waitForSelector("body.ready", WAIT);
      assert.equal(await text(till, "#order-name-btn"), "Table 4");
      assert.deepEqual(await till.locator(".line-qty").allTextContents(), ["1", "2"]);
      assert.deepEqual(await till.locator(".line-name").allTextContents(), ["Fish & Chips", "Orange Juice"]);
      assert.equal(await text(till, ".line-note"), "no peas");
      assert.equal(await text(till, "#t-total"), total);
      assert.equal(await text(till, "#open-count"), "1");
    });

    await t.test("a bill printed while the bridge is stopped waits and prints when it is back", async () => {
      const port = bridge.port;
      const seen = printJobs(install).length;
      await bridge.stop("SIGTERM");
      await till.locator("#bridge-chip", { hasText: "Printer offline" }).waitFor(WAIT);
      await till.locator("#bill-btn").click();
      await till.locator("#queue-chip", { hasText: "1 print waiting" }).waitFor(WAIT);

      // With the bridge gone the page still opens (from the service worker) with the order.
      await till.reload();
      await till.waitForSelector("body.ready", WAIT);
      assert.deepEqual(await till.locator(".line-name").allTextContents(), ["Fish & Chips", "Orange Juice"]);
      assert.equal(await till.locator("#queue-chip").isVisible(), true);
      assert.equal(await text(till, "#venue-name"), "The Harbour Lantern", "the venue's own settings, as last received");
      assert.equal(await till.locator("#settings-chip").isVisible(), true, "and it says they are the last known ones");

      bridge = await startBridge(hooks, install, { port, env: { BL_EPOS_ALLOW_TEST_FEED: "1" } });
      await till.locator("#queue-chip").waitFor({ state: "hidden", ...WAIT });
      const paper = escposText((await nextJob(seen, "receipt")).bytes, 48);
      assert.match(paper, /BILL - NOT PAID/);
      assert.match(paper, /Table 4/);
      assert.match(paper, /^2 x Orange Juice +£6\.40$/m);
      assert.match(paper, /^· Note: no peas$/m);
    });
  } finally {
    await s.close();
  }
});

test("the update screen shows the last result and refuses to install without the manager PIN", async (t) => {
  const run = join(install.root, "data", "run");
  const result = {
    ok: false,
    rolledBack: true,
    from: "0.8.2-b1",
    to: "0.8.3-b2",
    fromVersion: "0.8.2",
    toVersion: "0.8.3",
    message: "The update did not pass its checks, so your previous version was put back. Your settings were not changed.",
    at: "2026-12-23T09:15:02.5Z",
  };
  writeFileSync(join(run, "update-result.json"), JSON.stringify(result, null, 2));
  const updater = (pin) => writeFileSync(join(install.root, "data", "updater.json"), JSON.stringify({ feedUrl: feed.url, ...(pin ? { managerPin: hashPin(pin) } : {}) }));
  updater("2468");
  const currentBefore = readFileSync(join(install.root, "current.json"));

  const s = await session();
  try {
    const till = await s.open("/", "till");
    const openUpdates = async () => {
      await till.locator("#manager-btn").click();
      await till.locator("#update-btn").click();
      await till.locator("#update-dialog .upd-card").first().waitFor(WAIT);
    };
    const close = () => till.locator("#update-dialog [data-close]").click();

    await t.test("the supervisor's last result is shown", async () => {
      await openUpdates();
      const card = till.locator(".upd-result");
      await card.waitFor(WAIT);
      assert.match(await card.textContent(), /The last update was put back/);
      assert.match(await card.textContent(), new RegExp(result.message.replace(/[.]/g, "\\.")));
      assert.match(await card.textContent(), /0\.8\.2 → 0\.8\.3/);
      assert.equal(await text(till, "#update-version"), "Installed: version 0.8.2");
    });

    await t.test("a check finds the newer version", async () => {
      await till.locator("#update-check").click();
      await till.locator(".upd-available", { hasText: "Version 0.9.0 is available" }).waitFor(WAIT);
      assert.match(await text(till, ".upd-notes"), /Faster receipts/);
      await till.screenshot({ path: join(shots, "update.png") });
    });

    await t.test("installing is refused without the right PIN, and nothing changes", async () => {
      for (const [pin, refusal] of [
        ["", "Enter the manager PIN."],
        ["1111", "That manager PIN is not right."],
      ]) {
        await till.locator("#update-pin").fill(pin);
        await till.locator("#update-apply").click();
        await till.locator("#update-error", { hasText: refusal }).waitFor(WAIT);
        assert.equal(await till.locator("#update-pin").inputValue(), "", "the PIN is not kept on screen");
      }
      updater(null);
      await till.locator("#update-pin").fill("2468");
      await till.locator("#update-apply").click();
      await till.locator("#update-error", { hasText: "no manager PIN has been set" }).waitFor(WAIT);

      assert.deepEqual(readFileSync(join(install.root, "current.json")), currentBefore);
      assert.equal(existsSync(join(run, "update-pending.json")), false);
      assert.equal(existsSync(join(install.root, "backups")), false);
      assert.deepEqual(readdirSync(join(install.root, "releases")), [install.releaseId]);
      assert.ok(feed.requests.every((u) => u === new URL(feed.url).pathname), "no archive was downloaded");
      await close();
    });

    await t.test("wrong PINs one after another are slowed down, and the manager sees for how long", async () => {
      updater("2468");
      await openUpdates();
      await till.locator("#update-check").click();
      await till.locator(".upd-available").waitFor(WAIT);
      for (const pin of ["1112", "1113"]) {
        await till.locator("#update-pin").fill(pin);
        await till.locator("#update-apply").click();
        await till.locator("#update-error", { hasText: "That manager PIN is not right." }).waitFor(WAIT);
      }
      await till.locator("#update-pin").fill("2468");
      await till.locator("#update-apply").click();
      await till.locator("#update-error", { hasText: /^Too many wrong manager PINs\. Wait \d+ seconds?, then try again\.$/ }).waitFor(WAIT);
      await till.screenshot({ path: join(shots, "update-pin-wait.png") });
      assert.deepEqual(readFileSync(join(install.root, "current.json")), currentBefore);
      await close();
    });

    await t.test("an update on trial is shown and blocks another", async () => {
      writeFileSync(join(run, "update-pending.json"), JSON.stringify({ from: "0.8.2-b1", to: "0.9.0-b2", startedAt: new Date().toISOString(), verifySeconds: 40 }));
      try {
        await openUpdates();
        await till.locator(".upd-testing", { hasText: "An update is being tested" }).waitFor(WAIT);
        assert.equal(await till.locator("#update-check").isDisabled(), true);
        assert.equal(await till.locator("#update-apply").count(), 0);
      } finally {
        rmSync(join(run, "update-pending.json"), { force: true });
      }
    });

    await t.test("a trial record that does not decode, written 11 minutes ago, no longer holds updates back", async () => {
      await close();
      const pending = join(run, "update-pending.json");
      writeFileSync(pending, '{"from": "0.8.2-b1", "to": ');
      const then = new Date(Date.now() - 11 * 60_000);
      utimesSync(pending, then, then);
      try {
        await openUpdates();
        await till.locator("#update-check:not([disabled])").waitFor(WAIT);
        assert.equal(await till.locator(".upd-testing").count(), 0);
      } finally {
        rmSync(pending, { force: true });
      }
    });

    await t.test("an update that failed its test and could not be undone is told as it is", async () => {
      await close();
      const notUndone = {
        ...result,
        rolledBack: false,
        message: "The update did not pass its checks, but the previous version could not be put back, so the new version is still in use: the previous version is no longer on this computer",
      };
      writeFileSync(join(run, "update-result.json"), JSON.stringify(notUndone, null, 2));
      await openUpdates();
      const card = till.locator(".upd-result");
      await card.waitFor(WAIT);
      assert.equal(await text(till, ".upd-result h3"), "The last update failed its test and could not be undone");
      assert.match(await card.textContent(), /the previous version is no longer on this computer/);
      assert.match(await card.textContent(), /still running the new version\. Check that it takes orders and prints, and call Brightledge support/);
      assert.doesNotMatch(await card.textContent(), /The last update was put back/);
      await card.screenshot({ path: join(shots, "update-not-undone.png") });
    });

    // The bridge's refusals of the PIN are answers with status 403 or 429, which the browser notes.
    assert.deepEqual(s.problems.filter((p) => !/status of (403|429)/.test(p) || !p.endsWith("/api/update/approve)")), []);
  } finally {
    await s.close();
  }
});
