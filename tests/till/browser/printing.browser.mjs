// Printing from the till pages in headless Chromium through the real print bridge to stand-in
// printers that stall, keep their side of the connection open, recover and fail. Every ticket is
// counted where it arrives, on the printer's side.
//
//   node --test tests/till/browser/printing.browser.mjs     (tests/till/run installs what it needs)

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { addItem, approveAs, freePort, giveReason, launchBrowser, screenshotDir, signIn, staffedVenue, startBridge, text, tillSession, venueInstall, WAIT } from "./harness.mjs";
import { escposText } from "../escpos-text.mjs";
import { request, scope, sleep, tempDir, waitFor } from "../../lib/bridge.mjs";
import { fifoPrinter, tcpPrinter } from "../../lib/printers.mjs";

let browser;
const shots = screenshotDir();
const hooks = scope();

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await hooks.run();
});

// Every station also prints its tickets on the kitchen printer.
const withKitchenPrinter = (config) => config.replace("kitchenPrinter: false", "kitchenPrinter: true");

// The venue's own file with its staff; a receipt is printed with every payment.
const venue = () => staffedVenue((doc) => ({ ...doc, settings: { ...doc.settings, receipts: "always" } }));

/** The till page opened (or reloaded) and signed in. */
async function openSignedIn(s) {
  const page = await s.open("/", "till");
  await signIn(page);
  return page;
}

async function reloadSignedIn(page, options = {}) {
  await page.reload(options);
  await page.waitForSelector("body.ready", options.timeout ? { timeout: options.timeout } : WAIT);
  await signIn(page);
}

/** An install whose bridge drives the given printer connections, and that bridge started. */
async function printingTill(t, { receipt, kitchen }) {
  const install = await venueInstall(t, await venue(), {
    config: withKitchenPrinter,
    extra: { "bridge/bridge.config.json": JSON.stringify({ receipt, kitchen }) },
  });
  const port = await freePort();
  const start = () => startBridge(t, install, { args: [], port });
  return { install, port, start, bridge: await start() };
}

const tcp = (printer) => ({ type: "tcp", host: "127.0.0.1", port: printer.port });

/** What a slip is, read from its printed text: "bill #0001", "kitchen ticket #0002", ... */
function slipName(bytes) {
  const paper = escposText(bytes, 48);
  const order = /Order (#\d{4})/.exec(paper)?.[1] ?? "?";
  if (/BILL - NOT PAID/.test(paper)) return `bill ${order}`;
  const station = /^\s*(KITCHEN|BAR)\s*$/m.exec(paper)?.[1];
  if (station) return `${station.toLowerCase()} ticket ${order}`;
  return `receipt ${order}`;
}
const slips = (printer) => printer.jobs().map(slipName);

/** Asks for the till's files and health answer from outside, as a live check would; gives the slowest. */
async function reachable(bridge, rounds = 20) {
  let slowest = 0;
  for (let i = 0; i < rounds; i++) {
    const began = performance.now();
    const answers = await Promise.all(["/api/health", "/css/till.css", "/js/till.js", "/index.html", "/config.js"].map((path) =>
      request(bridge.port, { path, timeoutMs: 5000 })));
    slowest = Math.max(slowest, performance.now() - began);
    assert.deepEqual(answers.map((a) => a.status), [200, 200, 200, 200, 200]);
    assert.equal(answers[0].data.ok, true);
  }
  return slowest;
}

async function sendOrderToKitchen(page) {
  await addItem(page, "Sides", "Onion Rings", null);
  await addItem(page, "Soft drinks", "Orange Juice", null);
  await page.locator("#send-btn").click();
}

const queueChip = (page) => page.locator("#queue-chip");

// The browser notes each print the bridge could not do yet (502, 503) or that found it stopped;
// those are what these tests bring about. Anything else the pages report is a fault.
const notPrinterAnswer = (problem) => !/(status of 50[23] \(.*\)|ERR_CONNECTION_REFUSED) \(http:\/\/127\.0\.0\.1:\d+\/api\/(print|drawer)\)$/.test(problem);

async function retryNow(page) {
  await page.locator("#manager-btn").click();
  await page.locator("#queue-btn").click();
  await page.locator("#queue-retry").click();
  await page.locator("#queue-dialog [data-close]").click();
}

test("every ticket prints once while printers stall, keep connections open and recover, over reloads and a bridge restart", async (t) => {
  const dir = await tempDir(hooks);
  const receipts = await tcpPrinter(hooks, { mode: "half-open" });
  const kitchen = fifoPrinter(hooks, dir);
  const till = await printingTill(hooks, { receipt: tcp(receipts), kitchen: { type: "file", path: kitchen.path } });
  let bridge = till.bridge;
  const s = await tillSession(browser, bridge.base);
  try {
    const page = await openSignedIn(s);
    await page.evaluate(() => navigator.serviceWorker.ready);

    await t.test("a stalled kitchen printer does not hold up the bill", async () => {
      await sendOrderToKitchen(page);
      await page.locator("#bill-btn").click();
      assert.ok(await waitFor(() => receipts.jobs().length === 1, { timeoutMs: 10000 }), "the bill is printed");
      await queueChip(page).filter({ hasText: "2 prints waiting" }).waitFor(WAIT);
      assert.deepEqual(slips(receipts), ["bill #0001"]);
    });

    await t.test("the till's files and the health answer are there meanwhile", async () => {
      const slowest = await reachable(bridge);
      t.diagnostic(`slowest round of five requests while the kitchen printer is stalled: ${slowest.toFixed(0)} ms`);
      await reloadSignedIn(page);
      await queueChip(page).filter({ hasText: "2 prints waiting" }).waitFor(WAIT);
    });

    await t.test("the tickets wait over a restart of the bridge and print once the printer is back", async () => {
      await bridge.stop("SIGTERM");
      bridge = await till.start();
      await reloadSignedIn(page);
      await page.locator("#manager-btn").click();
      await page.locator("#queue-btn").click();
      const waiting = page.locator(".queue-item", { hasText: "Kitchen ticket #0001" });
      await waiting.filter({ hasText: "Kitchen printer" }).waitFor(WAIT);
      await page.locator(".queue-item", { hasText: /Waiting: The kitchen printer (has not taken this print yet|is still busy|cannot be reached)/ })
        .first().waitFor({ timeout: 30000 });
      await page.screenshot({ path: join(shots, "queue-kitchen-stalled.png") });
      assert.doesNotMatch(await page.locator("#queue-list").textContent(), /ECONN|status \d|EPIPE|undefined/);
      await page.locator("#queue-dialog [data-close]").click();
      kitchen.read();
      await retryNow(page);
      await queueChip(page).waitFor({ state: "hidden", timeout: 40000 });
      assert.ok(await waitFor(() => kitchen.jobs().length >= 2, { timeoutMs: 5000 }));
    });

    await t.test("a paid order then prints its tickets and receipt at once", async () => {
      await page.locator("#new-order-btn").click();
      await addItem(page, "Sides", "Onion Rings", null);
      await page.locator("#cash-btn").click();
      await page.locator(".quick-btn").first().click();
      await page.locator("#cash-take").click();
      await page.locator("#cash-next").click();
      assert.ok(await waitFor(() => receipts.jobs().length === 2 && kitchen.jobs().length === 3, { timeoutMs: 15000 }));
    });

    // Anything sent twice would have arrived by now.
    await sleep(3000);
    assert.deepEqual(slips(kitchen), ["kitchen ticket #0001", "bar ticket #0001", "kitchen ticket #0002"]);
    assert.deepEqual(slips(receipts), ["bill #0001", "receipt #0002"]);
    assert.deepEqual(s.problems.filter(notPrinterAnswer), []);
  } finally {
    await s.close();
  }
});

test("a bill whose answer was lost is not printed again, after a reload and a restart of the bridge", async () => {
  const receipts = await tcpPrinter(hooks, { mode: "half-open" });
  const kitchens = await tcpPrinter(hooks);
  const till = await printingTill(hooks, { receipt: tcp(receipts), kitchen: tcp(kitchens) });
  let bridge = till.bridge;
  // Without the service worker, every request of the page passes through the route below.
  const s = await tillSession(browser, bridge.base, { serviceWorkers: "block" });
  try {
    const page = await openSignedIn(s);
    let lost = 0;
    await page.route("**/api/print", async (route) => {
      if (lost > 0) return route.continue();
      lost += 1;
      await route.fetch(); // the bridge prints the bill and answers ...
      await route.abort("connectionreset"); // ... but the answer never reaches the page
    });
    await addItem(page, "Soft drinks", "Orange Juice", null);
    await page.locator("#bill-btn").click();
    assert.ok(await waitFor(() => lost === 1 && receipts.jobs().length === 1, { timeoutMs: 10000 }));
    await queueChip(page).filter({ hasText: "1 print waiting" }).waitFor(WAIT);
    await bridge.stop("SIGKILL");
    bridge = await till.start();
    await reloadSignedIn(page);
    await queueChip(page).waitFor({ state: "hidden", timeout: 30000 });
    await sleep(1000);
    assert.deepEqual(slips(receipts), ["bill #0001"]);
    assert.match(bridge.stdout(), /receipt job [\w-]+ was printed before; answered without printing it again/);
  } finally {
    await s.close();
  }
});

test("kitchen tickets keep printing while the receipt printer fails, and the receipt prints once it is back", async () => {
  const receipts = await tcpPrinter(hooks, { mode: "off" });
  const kitchens = await tcpPrinter(hooks);
  const { bridge } = await printingTill(hooks, { receipt: tcp(receipts), kitchen: tcp(kitchens) });
  const s = await tillSession(browser, bridge.base);
  try {
    const page = await openSignedIn(s);
    await addItem(page, "Sides", "Onion Rings", null);
    await page.locator("#cash-btn").click();
    await page.locator(".quick-btn").first().click();
    await page.locator("#cash-take").click();
    await page.locator("#cash-next").click();
    assert.ok(await waitFor(() => kitchens.jobs().length === 1, { timeoutMs: 10000 }), "the paid order's ticket");
    await queueChip(page).filter({ hasText: "1 print waiting" }).waitFor(WAIT);

    await sendOrderToKitchen(page);
    assert.ok(await waitFor(() => kitchens.jobs().length === 3, { timeoutMs: 10000 }), "the next order's tickets, receipt or not");

    await page.locator("#queue-chip").click();
    const item = page.locator(".queue-item", { hasText: "Receipt #0001" });
    await item.filter({ hasText: "Waiting: The receipt printer cannot be reached. Check that it is switched on and connected. It is tried again by itself." }).waitFor(WAIT);
    assert.equal(await text(item, ".queue-printer"), "Receipt printer");
    await page.screenshot({ path: join(shots, "queue-receipt-off.png") });
    await page.locator("#queue-dialog [data-close]").click();
    await page.locator("#bridge-chip", { hasText: "Printer problem" }).waitFor(WAIT);

    await receipts.set("prints");
    await retryNow(page);
    await queueChip(page).waitFor({ state: "hidden", timeout: 20000 });
    await sleep(1000);
    assert.deepEqual(slips(receipts), ["receipt #0001"]);
    assert.deepEqual(slips(kitchens), ["kitchen ticket #0001", "kitchen ticket #0002", "bar ticket #0002"]);
    assert.deepEqual(s.problems.filter(notPrinterAnswer), []);
  } finally {
    await s.close();
  }
});

test("a reload with the bridge stopped, or hung, shows the venue's own settings and a usable till", async (t) => {
  const install = await venueInstall(hooks, await venue());
  const port = await freePort();
  let bridge = await startBridge(hooks, install, { port });
  const s = await tillSession(browser, bridge.base);
  try {
    const page = await openSignedIn(s);
    await page.evaluate(() => navigator.serviceWorker.ready);
    assert.equal(await page.locator("#settings-chip").isVisible(), false);

    const usable = async (name) => {
      assert.equal(await text(page, "#venue-name"), "The Harbour Lantern");
      assert.equal(await page.locator("#settings-chip").isVisible(), true, "the settings are said to be the last known ones");
      await addItem(page, "Soft drinks", "Orange Juice", null);
      // 3.20 and the venue's 12.5 % service charge (0.40), not the built-in 0 %.
      assert.equal(await text(page, "#sc-label"), "Service charge 12.5%");
      assert.equal(await text(page, "#t-total"), "£3.60");
      await page.waitForTimeout(400); // the switches' animation
      await page.screenshot({ path: join(shots, `till-${name}.png`) });
      await page.locator("#settings-chip").click();
      assert.match(await text(page, "#problem-list"), /the last settings this till received are in use/);
      await page.waitForTimeout(400); // the dialog fading in
      await page.screenshot({ path: join(shots, `till-${name}-note.png`) });
      await page.locator("#problems-dialog [data-close]").click();
      // The order voided (a manager approves, on this till), so the next reload starts afresh.
      await page.locator("#more-btn").click();
      await page.locator("#void-btn").click();
      await giveReason(page, "Entered by mistake");
      await approveAs(page);
    };

    await t.test("with the bridge stopped", async () => {
      await bridge.stop("SIGTERM");
      await reloadSignedIn(page);
      await usable("bridge-stopped");
    });

    await t.test("with the bridge paused (as a hung process)", async () => {
      bridge = await startBridge(hooks, install, { port });
      await reloadSignedIn(page);
      await page.locator("#bridge-chip", { hasText: "Printer ready" }).waitFor(WAIT);
      assert.equal(await page.locator("#settings-chip").isVisible(), false, "fresh settings once the bridge answers");
      bridge.pause();
      try {
        const began = Date.now();
        await reloadSignedIn(page, { timeout: 30000 });
        t.diagnostic(`the till was ready ${Date.now() - began} ms after the reload with the bridge paused`);
        await usable("bridge-paused");
      } finally {
        bridge.resume();
      }
      await page.locator("#bridge-chip", { hasText: "Printer ready" }).waitFor({ timeout: 20000 });
    });
  } finally {
    await s.close();
  }
});
