// The till's ground rules in the browser: it opens clean on the served files, keeps an
// unpaid order over a reload and a bridge restart (staff sign in again from the kept copy
// of the venue file), takes card payments with the practice terminal, shows the update
// screen, signs staff in and out, and runs a demo venue kept on the till.

import { test } from "node:test";
import { existsSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { escposRows, escposText } from "../escpos-text.mjs";
import { hashPin } from "../../../app/bridge/guard.mjs";
import { makeInstall, startBridge } from "./harness.mjs";
import { scope } from "../../lib/bridge.mjs";
import { suite, startSuiteBridge, session, signIn, addItem, nextJob, jobCount, text, assert, printJobs, WAIT, ALEX, SAM, SIZES } from "./suite.mjs";

export function register() {
  test("the till opens with no console errors and needs nothing outside the served set", async () => {
    const s = await session();
    try {
      const page = await s.open("/", "till");
      await signIn(page, SAM);
      await page.locator("#bridge-chip", { hasText: "Printer ready" }).waitFor(WAIT);
      assert.equal(await text(page, "#venue-name"), "The Harbour Lantern");
      assert.match(await text(page, "#staff-btn"), /^Sam · Sign out$/);
      assert.equal(await page.locator("#test-chip").isVisible(), true, "the bridge's test mode is shown");
      assert.ok((await page.locator(".item").count()) > 0, "the first category's items are shown");
      const kds = await s.open("/kds.html", "kds");
      await kds.locator(".station", { hasText: "Kitchen" }).waitFor(WAIT);
      await page.evaluate(() => navigator.serviceWorker.ready);
      assert.deepEqual(s.problems, []);
      assert.deepEqual(s.outside(), [], "every file the pages asked for is one the bridge serves");
      assert.ok(s.paths.has("/config.js"), "the venue's settings were loaded");
      assert.ok(s.paths.has("/api/venue"), "the venue file was read through the bridge");
    } finally {
      await s.close();
    }
  });

  test("signing in: a wrong PIN is refused, guesses wait, and an idle till signs out", async () => {
    const s = await session();
    try {
      await s.context.clock.install();
      const page = await s.open("/", "till");
      const dlg = page.locator("#signin-dialog");
      await dlg.locator(".staff-tile", { hasText: "Sam" }).click();
      for (const [i, pin] of ["1111", "2222", "3333"].entries()) {
        await page.keyboard.type(pin);
        await page.keyboard.press("Enter");
        await dlg.locator(".form-error", { hasText: i < 2 ? "That PIN is not right." : "Too many wrong PINs. Try again in 5 seconds." }).waitFor(WAIT);
      }
      await page.keyboard.type(SAM.pin);
      await page.keyboard.press("Enter");
      await dlg.locator(".form-error", { hasText: "Too many wrong PINs" }).waitFor(WAIT);
      assert.equal(await dlg.isVisible(), true, "even the right PIN waits its turn");
      await page.keyboard.press("Escape");
      assert.equal(await dlg.isVisible(), true, "the sign-in screen cannot be closed");
      await s.context.clock.fastForward(6000);
      await page.keyboard.type(SAM.pin);
      await page.keyboard.press("Enter");
      await dlg.waitFor({ state: "hidden", ...WAIT });
      await s.shot(page, "signed-in");

      // The venue file signs staff out after 2 idle minutes.
      await addItem(page, "Soft drinks", "Cola");
      await s.context.clock.fastForward("01:50");
      assert.equal(await dlg.isVisible(), false);
      await page.locator("#order-no").click();
      await s.context.clock.fastForward("01:50");
      assert.equal(await dlg.isVisible(), false, "a touch starts the idle time again");
      await s.context.clock.fastForward("00:20");
      await dlg.waitFor(WAIT);
      assert.match(await text(page, "#staff-btn"), /^Sign in$/);
      await signIn(page, ALEX);
      assert.deepEqual(await page.locator(".line-name").allTextContents(), ["Cola"], "the order waited on the till");
      assert.deepEqual(s.realProblems(), []);
    } finally {
      await s.close();
    }
  });

  test("card payments through the bridge's practice terminal", async (t) => {
    const s = await session();
    try {
      const till = await s.open("/", "till");
      await signIn(till, SAM);

      await t.test("an approved card payment: its receipt on request, without the terminal's reference", async () => {
        const seen = jobCount();
        await addItem(till, "Soft drinks", "Orange Juice");
        await till.locator("#card-btn").click();
        await till.locator("#tip-none").click();
        await till.locator("#card-practice").waitFor(WAIT);
        await till.locator("#card-status", { hasText: "Card approved" }).waitFor({ timeout: 20000 });
        await till.locator("#card-receipt").click();
        const job = await nextJob(seen, "receipt");
        await till.locator("#card-next").click();
        const paper = escposText(job.bytes, 48);
        // 3.20 and 12.5 % service (0.40).
        assert.match(paper, /^TOTAL +£3\.60$/m);
        assert.match(paper, /^Card +£3\.60$/m);
        assert.match(paper, /^Served by Sam$/m);
        assert.doesNotMatch(paper, /pi_practice/);
        assert.equal(escposRows(job.bytes).drawer, false);
      });

      await t.test("a reload while the guest is at the terminal follows the same payment up", async () => {
        const seen = jobCount();
        await addItem(till, "Soft drinks", "Ginger Beer");
        await till.locator("#card-btn").click();
        await till.locator("#tip-none").click();
        await till.locator("#card-status", { hasText: "present their card" }).waitFor(WAIT);
        await till.reload();
        await till.waitForSelector("body.ready", WAIT);
        await signIn(till, SAM);
        await till.locator("#card-status", { hasText: "Card approved" }).waitFor({ timeout: 20000 });
        await till.locator("#card-receipt").click();
        const paper = escposText((await nextJob(seen, "receipt")).bytes, 48);
        await till.locator("#card-next").click();
        assert.match(paper, /^1 x Ginger Beer +£3\.40$/m);
        assert.match(paper, /^Card +£3\.83$/m);
        assert.equal(printJobs(suite.install).slice(seen).filter((j) => j.target === "receipt").length, 1, "one payment, one receipt");
      });
      assert.deepEqual(s.problems, []);
    } finally {
      await s.close();
    }
  });

  test("an unpaid order survives a reload and a restart of the bridge", async (t) => {
    const s = await session();
    try {
      const till = await s.open("/", "till");
      await signIn(till, SAM);
      await till.evaluate(() => navigator.serviceWorker.ready);

      await t.test("the order is kept over a reload", async () => {
        await addItem(till, "Food", "Fish & Chips");
        await addItem(till, "Soft drinks", "Orange Juice");
        await addItem(till, "Soft drinks", "Orange Juice");
        await till.locator(".line", { hasText: "Fish & Chips" }).click();
        await till.locator("#line-note").fill("no peas");
        await till.locator("#line-save").click();
        await till.locator("#order-name-btn").click();
        await till.locator("#table-chips .chip-btn", { hasText: /^4$/ }).click();
        await till.locator("#name-save").click();
        await till.locator(".line-note", { hasText: "no peas" }).waitFor(WAIT);
        const total = await text(till, "#t-total");

        await till.reload();
        await till.waitForSelector("body.ready", WAIT);
        await signIn(till, SAM);
        assert.equal(await text(till, "#order-name-btn"), "4");
        assert.deepEqual(await till.locator(".line-qty").allTextContents(), ["2", "1"], "drinks straight away, then the mains");
        assert.deepEqual(await till.locator(".line-name").allTextContents(), ["Orange Juice", "Fish & Chips"]);
        assert.equal(await text(till, ".line-note"), "no peas");
        assert.equal(await text(till, "#t-total"), total);
        assert.equal(await text(till, "#open-count"), "1");
      });

      await t.test("with the bridge stopped, staff sign in from the kept venue file and a bill waits to print", async () => {
        const port = suite.bridge.port;
        const seen = jobCount();
        await suite.bridge.stop("SIGTERM");
        try {
          await till.locator("#bridge-chip", { hasText: "Printer offline" }).waitFor(WAIT);
          await till.locator("#bill-btn").click();
          await till.locator("#queue-chip", { hasText: "1 print waiting" }).waitFor(WAIT);

          // With the bridge gone the page still opens (from the service worker) with the order.
          await till.reload();
          await till.waitForSelector("body.ready", WAIT);
          await signIn(till, SAM);
          assert.deepEqual(await till.locator(".line-name").allTextContents(), ["Orange Juice", "Fish & Chips"]);
          assert.equal(await till.locator("#queue-chip").isVisible(), true);
          assert.equal(await till.locator("#settings-chip").isVisible(), true, "the venue's last settings, and it says so");
          assert.equal(await till.locator("#problems-chip").isVisible(), true, "what could not be read is pointed out");
          await till.locator("#problems-chip").click();
          await till.locator("#problem-list li", { hasText: "copy of the venue file it read at" }).waitFor(WAIT);
          await till.keyboard.press("Escape");
        } finally {
          await startSuiteBridge(port);
        }
        await till.locator("#queue-chip").waitFor({ state: "hidden", ...WAIT });
        const paper = escposText((await nextJob(seen, "receipt")).bytes, 48);
        assert.match(paper, /BILL - NOT PAID/);
        assert.match(paper, /^2 x Orange Juice +£6\.40$/m);
        assert.match(paper, /^· Note: no peas$/m);
      });
    } finally {
      await s.close();
    }
  });

  test("the update screen shows the last result and refuses to install without the manager PIN", async (t) => {
    const { install, feed } = suite;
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
      await signIn(till, ALEX);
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
        await s.shot(till, "update");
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
        await s.shot(till, "update-pin-wait");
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
        await card.screenshot({ path: join(suite.shots, "update-not-undone.png") });
      });

      // The bridge's refusals of the PIN are answers with status 403 or 429, which the browser notes.
      assert.deepEqual(s.problems.filter((p) => !/status of (403|429)/.test(p) || !p.endsWith("/api/update/approve)")), []);
    } finally {
      await s.close();
      rmSync(join(run, "update-result.json"), { force: true });
    }
  });

  for (const size of [SIZES[0], SIZES[2]]) {
    test(`the demo venue kept on the till: its first manager set up on the till (${size.name})`, async () => {
      // A till in demo mode: its own release and bridge, the demo venue kept in the browser.
      const hooks = scope();
      const demo = await makeInstall(hooks);
      const bridge = await startBridge(hooks, demo);
      const s = await session(size, { base: bridge.base });
      try {
        const till = await s.open("/", "till");
        await till.locator("#signin-dialog h2", { hasText: "Set up the first manager" }).waitFor(WAIT);
        await s.shot(till, "first-manager");
        await till.locator("#first-name").fill("Robin");
        await till.locator("#first-pin").fill("8080");
        await till.locator("#first-pin2").fill("8081");
        await till.locator("#first-save").click();
        await till.locator("#signin-dialog .form-error", { hasText: "The two PINs are not the same." }).waitFor(WAIT);
        await till.locator("#first-pin2").fill("8080");
        await till.locator("#first-save").click();
        await till.locator("#signin-dialog").waitFor({ state: "hidden", ...WAIT });
        await addItem(till, "Draught", "Harbour Lager");
        assert.equal(await text(till, "#t-subtotal"), "£5.90");
        await till.reload();
        await till.waitForSelector("body.ready", WAIT);
        await signIn(till, { name: "Robin", pin: "8080" });
        assert.deepEqual(await till.locator(".line-name").allTextContents(), ["Harbour Lager"]);
        assert.equal(existsSync(join(demo.root, "data", "venue.json")), false, "the demo venue is kept on the till, not in a file");
        assert.deepEqual(s.realProblems(), []);
      } finally {
        await s.close();
        await hooks.run();
      }
    });
  }
}

