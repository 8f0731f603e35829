// What every browser test of the till shares: one scratch install with the venue's own
// file (staff Alex, manager, PIN 2468, and Sam, staff, PIN 1357), one real print bridge in
// test mode serving it, one Chromium; and the steps staff take (signing in, adding items,
// approving as a manager), the print jobs the bridge wrote, the accessibility scan and
// the screen-size checks.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { venueInstall, startBridge, launchBrowser, printJobs, screenshotDir, tillSession, staffedVenue, signIn, WAIT, ALEX, SAM } from "./harness.mjs";
import { startFeed } from "./feed.mjs";
import { scope } from "../../lib/bridge.mjs";

export const SIZES = [
  { name: "1366x768", width: 1366, height: 768 },
  { name: "1024x768", width: 1024, height: 768 },
  { name: "800x1280", width: 800, height: 1280 },
  { name: "768x1024", width: 768, height: 1024 },
];
const SERVED = /^\/(index\.html|kds\.html|manifest\.webmanifest|sw\.js|config\.js|(css|js|assets)\/.+|api\/.+)?$/;

export const suite = { install: null, bridge: null, feed: null, browser: null, shots: screenshotDir(), venueText: "", hooks: scope() };

/** Starts (or starts again, on the same port) the suite's bridge, with the test feed allowed. */
export async function startSuiteBridge(port) {
  suite.bridge = await startBridge(suite.hooks, suite.install, { port, env: { BL_EPOS_ALLOW_TEST_FEED: "1" } });
  return suite.bridge;
}

/** The suite's venue: the demo menu with two staff and coffee beans to take home, zero-rated, so the reports have two VAT rates. */
function withBeans(doc) {
  doc.items.push({ id: "beans", name: "Coffee Beans 250 g", category: "hot", price: 900, vatRate: 0, station: "bar" });
  return doc;
}

export const venuePath = () => join(suite.install.root, "data", "venue.json");
export const writeVenue = (doc) => writeFileSync(venuePath(), `${JSON.stringify(doc, null, 2)}\n`);
export const readVenueFile = () => JSON.parse(readFileSync(venuePath(), "utf8"));
/** Puts the suite's starting venue file back, after a test that changed it. */
export const restoreVenue = () => writeFileSync(venuePath(), suite.venueText);

export function setUpSuite() {
  before(async () => {
    suite.install = await venueInstall(suite.hooks, await staffedVenue(withBeans));
    suite.venueText = readFileSync(venuePath(), "utf8");
    suite.feed = await startFeed(suite.hooks, suite.install);
    await startSuiteBridge();
    suite.browser = await launchBrowser();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.hooks.run();
  });
}

/**
 * A fresh browser profile (its own local database) at a screen size, with a record of
 * what its pages did. The PIN count of the page is its own too.
 */
export async function session(size = SIZES[0], { base = suite.bridge.base, bypassCSP = false } = {}) {
  const s = await tillSession(suite.browser, base, { viewport: { width: size.width, height: size.height }, bypassCSP, acceptDownloads: true });
  const shot = (page, name) => page.screenshot({ path: join(suite.shots, `${name.replace(/\s+/g, "-")}-${size.name}.png`), animations: "disabled" });
  // Refusals the browser notes as console errors are answers of status 403 and 429.
  const realProblems = () => s.problems.filter((p) => !/status of (403|429)/.test(p));
  return { ...s, realProblems, shot, size, outside: () => [...s.paths].filter((p) => !SERVED.test(p)) };
}

/** The till page signed in, and with kds the kitchen display beside it (the till in front). */
export async function openTill(s, { kds = false, who = SAM } = {}) {
  const till = await s.open("/", "till");
  const display = kds ? await s.open("/kds.html", "kds") : null;
  await till.bringToFront();
  await signIn(till, who);
  return { till, kds: display };
}

/** Types an amount on the amount screen's keyboard (pence, like the keypad) and confirms. */
export async function enterAmount(page, pence) {
  const dlg = page.locator("#amount-dialog");
  await dlg.waitFor(WAIT);
  await page.keyboard.type(String(pence));
  await page.keyboard.press("Enter");
  await dlg.waitFor({ state: "hidden", ...WAIT });
}

export const jobCount = () => printJobs(suite.install).length;

/** Waits until the bridge has written a print job for target after the ones already seen. */
export async function nextJob(seen, target) {
  for (let i = 0; i < 300; i++) {
    const job = printJobs(suite.install).slice(seen).find((j) => j.target === target);
    if (job) return job;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no ${target} job was printed`);
}

/** The jobs of target printed after seen, once none has come for a moment. */
export async function jobsSince(seen, target) {
  let last = -1;
  for (let i = 0; i < 20; i++) {
    const n = printJobs(suite.install).length;
    if (n === last) break;
    last = n;
    await new Promise((r) => setTimeout(r, 150));
  }
  return printJobs(suite.install).slice(seen).filter((j) => j.target === target);
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/**
 * Runs axe-core on what the page shows now (an open dialog included) and fails on any
 * serious or critical violation. The page needs a context made with bypassCSP, as the
 * scanner is a script of the test's own.
 */
export async function axeScan(page, where) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    const r = await globalThis.axe.run(document, { resultTypes: ["violations"] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 3).map((n) => n.target.join(" ")) }));
  });
  const bad = result.filter((v) => v.impact === "serious" || v.impact === "critical");
  assert.deepEqual(bad, [], `${where}: ${JSON.stringify(bad, null, 1)}`);
}

/**
 * Every visible control of the screen (the open dialog, or the page) lies inside the
 * screen and is at least 44 px tall and wide, or sits in a list that scrolls to it.
 */
export async function checkTargets(page, where) {
  const found = await page.evaluate(() => {
    const dialog = [...document.querySelectorAll("dialog[open]")].at(-1);
    const root = dialog ?? document.body;
    const out = [];
    for (const el of root.querySelectorAll("button, a[href], input, select")) {
      if (el.closest("dialog") !== (dialog ?? null) && dialog) continue;
      if (!dialog && el.closest("dialog")) continue;
      const r = el.getBoundingClientRect();
      if (!r.width || !r.height || getComputedStyle(el).visibility === "hidden") continue;
      if (el.type === "checkbox" || el.type === "file") continue;
      const label = (el.getAttribute("aria-label") || el.textContent || el.id || el.tagName).trim().slice(0, 40);
      // A control inside a scrolled list may lie beyond the screen; the list scrolls.
      let scroller = el.parentElement;
      while (scroller && scroller !== root && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY + getComputedStyle(scroller).overflowX)) scroller = scroller.parentElement;
      const scrolls = scroller && scroller !== root && scroller !== document.body;
      if (r.height < 43.5 || r.width < 43.5) out.push(`${label}: ${Math.round(r.width)} x ${Math.round(r.height)} px`);
      if (!scrolls && (r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5 || r.left < -0.5 || r.top < -0.5)) out.push(`${label}: outside the screen (${Math.round(r.left)},${Math.round(r.top)} to ${Math.round(r.right)},${Math.round(r.bottom)})`);
    }
    return { out, width: document.documentElement.scrollWidth, innerWidth };
  });
  assert.ok(found.width <= found.innerWidth, `${where}: the page is ${found.width} px wide on a ${found.innerWidth} px screen`);
  assert.deepEqual(found.out, [], `${where}: controls too small or off the screen`);
}

export { assert, printJobs };
export { addItem, category, text, signIn, approveAs, giveReason, WAIT, ALEX, SAM } from "./harness.mjs";
