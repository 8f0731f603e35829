// Test harness of the browser tests: a scratch install root whose release is the shipped app
// tree with config.js made from the template, the real print bridge started on it (in test mode
// unless stand-in printers are set up), and headless Chromium from the system driven by
// playwright-core. Scratch folders, ports and bridges come from the helpers all suites share.

import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, delimiter } from "node:path";
import { chromium } from "playwright-core";
import { appDir, copyAppTree, freePort, put, startBridge as startSharedBridge, tempDir } from "../../lib/bridge.mjs";
import { demoDocument } from "../../../app/js/adapters/demo-source.js";
import { hashPin } from "../../../app/js/pin.js";
import { DEFAULT_STATIONS } from "../../../app/js/settings.js";

export { freePort } from "../../lib/bridge.mjs";

/**
 * A scratch install: root/ with data/ and current.json, and root/releases/<id>/ holding the
 * shipped app tree with config.js made from the template, as the installer would place it.
 * config(text) may change the settings text; extra maps release paths to further files.
 */
export async function makeInstall(t, { releaseId = "0.8.2-b1", appVersion = "0.8.2", buildSeq = 1, config = (text) => text, extra = {} } = {}) {
  const root = await tempDir(t, "bl-till-");
  const release = join(root, "releases", releaseId);
  await copyAppTree(release);
  await put(release, "config.js", config(await readFile(join(appDir, "config.example.js"), "utf8")));
  for (const [rel, data] of Object.entries(extra)) await put(release, rel, data);
  mkdirSync(join(root, "data", "run"), { recursive: true });
  await put(root, "current.json", JSON.stringify({ release: releaseId, appVersion, buildSeq, installedAt: "2026-12-20T09:00:00Z" }, null, 2));
  return { root, release, releaseId };
}

/**
 * Starts the print bridge of an install (in test mode unless args say otherwise) with the root
 * and release it would get from the supervisor, on a free port unless told one; resolves once
 * it listens.
 */
export async function startBridge(t, install, { env = {}, port, args = ["--test"] } = {}) {
  const bridge = await startSharedBridge(t, install.release, {
    port: port ?? (await freePort()),
    args,
    env: { BL_EPOS_ROOT: install.root, BL_EPOS_RELEASE: install.releaseId, ...env },
  });
  if (!bridge.stdout().includes(" listening on ")) throw new Error(`the print bridge did not start:\n${bridge.output()}`);
  return bridge;
}

/** Print jobs the bridge wrote in test mode, oldest first: [{ name, target, bytes }]. */
export function printJobs(install) {
  const dir = join(install.release, "bridge", "test-output");
  let names = [];
  try {
    names = readdirSync(dir).sort();
  } catch {
    return [];
  }
  return names.map((name) => ({ name, target: name.replace(/^\d+-|\.bin$/g, ""), bytes: readFileSync(join(dir, name)) }));
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      try {
        execFileSync(join(dir, name), ["--version"], { stdio: "ignore" });
        return join(dir, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error("Chromium was not found on PATH (Debian package chromium)");
}

export async function launchBrowser() {
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage"];
  // Chromium's sandbox cannot start for root; an ordinary user keeps it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

/** Where screenshots go: outside the repository. */
export function screenshotDir() {
  const dir = process.env.TILL_SCREENSHOTS ?? join(process.env.TMPDIR ?? tmpdir(), "brightledge-till-screenshots");
  mkdirSync(dir, { recursive: true });
  return dir;
}

export const WAIT = { timeout: 15000 };
export const VIEWPORT = { width: 1366, height: 768 };

/**
 * A fresh browser profile (its own local database) on the bridge at base, with a record of
 * what its pages did: problems (console errors, failed files) and the paths they asked for.
 * contextOptions go to the browser context.
 */
export async function tillSession(browser, base, contextOptions = {}) {
  const context = await browser.newContext({ viewport: VIEWPORT, ...contextOptions });
  const problems = [];
  const paths = new Set();
  const watch = (page, name) => {
    page.on("console", (m) => m.type() === "error" && problems.push(`${name} console: ${m.text()} (${m.location().url})`));
    page.on("pageerror", (e) => problems.push(`${name} error: ${e.message}`));
    page.on("request", (r) => {
      const u = new URL(r.url());
      if (u.origin === base) paths.add(u.pathname);
    });
    page.on("response", (r) => {
      if (r.status() >= 400 && !new URL(r.url()).pathname.startsWith("/api/")) problems.push(`${name}: ${r.status()} for ${r.url()}`);
    });
    return page;
  };
  const open = async (path, name = path) => {
    const page = watch(await context.newPage(), name);
    await page.goto(`${base}${path}`);
    await page.waitForSelector("body.ready", WAIT);
    return page;
  };
  return { context, problems, paths, open, close: () => context.close() };
}

/** Brings the category up; on an upright tablet the category strip scrolls. */
export async function category(page, name) {
  await page.locator(".cat", { hasText: new RegExp(`^${name}$`) }).click();
}

export const text = async (page, sel) => (await page.locator(sel).first().textContent()).trim();

/**
 * Adds an item: with options null, one tap (its usual choices); else through its choices
 * screen. Waits until the order shows it (its total has changed).
 */
export async function addItem(page, cat, item, options = null) {
  await category(page, cat);
  const tile = page.locator(".item", { has: page.locator(".item-name", { hasText: new RegExp(`^${item.replace(/[()&.]/g, "\\$&")}$`) }) });
  const before = await text(page, "#t-subtotal");
  if (options === null) {
    await tile.locator(".item-add").click();
  } else {
    await tile.locator(".item-opts").click();
    const dlg = page.locator("#modifier-dialog");
    await dlg.waitFor(WAIT);
    for (const o of options) await dlg.locator(".mod-opt", { hasText: o }).click();
    await page.locator("#mod-add").click();
    await dlg.waitFor({ state: "hidden" });
  }
  await page.waitForFunction((was) => document.querySelector("#t-subtotal").textContent.trim() !== was, before, WAIT);
}

export const ALEX = { name: "Alex", pin: "2468" };
export const SAM = { name: "Sam", pin: "1357" };

/** A venue file: the demo menu with two staff (Alex, a manager, and Sam); change may alter it. */
export async function staffedVenue(change = (d) => d) {
  const doc = demoDocument(DEFAULT_STATIONS);
  doc.staff = [
    { id: "alex", name: "Alex", role: "manager", pin: await hashPin(ALEX.pin) },
    { id: "sam", name: "Sam", role: "staff", pin: await hashPin(SAM.pin) },
  ];
  doc.settings = { ...doc.settings, idleSignOutMinutes: 2 };
  return change(doc);
}

/** A scratch install that reads the venue's own file (doc) from its data folder; options as for makeInstall. */
export async function venueInstall(t, doc, { config = (text) => text, ...options } = {}) {
  const install = await makeInstall(t, { ...options, config: (text) => config(text.replace('mode: "demo"', 'mode: "venue-file"')) });
  await put(install.root, "data/venue.json", `${JSON.stringify(doc, null, 2)}\n`);
  return install;
}

/** Signs in by name and PIN, the PIN typed on the keyboard. */
export async function signIn(page, who = SAM) {
  const dlg = page.locator("#signin-dialog");
  await dlg.waitFor(WAIT);
  await dlg.locator(".staff-tile", { hasText: who.name }).click();
  await page.keyboard.type(who.pin);
  await page.keyboard.press("Enter");
  await dlg.waitFor({ state: "hidden", ...WAIT });
}

/** A manager approves on the approval screen with their PIN, tapped on its keypad. */
export async function approveAs(page, who = ALEX) {
  const dlg = page.locator("#approval-dialog");
  await dlg.waitFor(WAIT);
  const chip = dlg.locator(".chip-btn", { hasText: who.name });
  if (await chip.count()) await chip.click();
  for (const d of who.pin) await dlg.locator(".key", { hasText: new RegExp(`^${d}$`) }).click();
  await dlg.locator('.key[aria-label="OK"]').click();
  await dlg.waitFor({ state: "hidden", ...WAIT });
}

/** Chooses a reason on the reason screen and confirms. */
export async function giveReason(page, reason) {
  const dlg = page.locator("#reason-dialog");
  await dlg.waitFor(WAIT);
  await dlg.locator(".chip-btn", { hasText: reason }).click();
  await dlg.locator("#reason-confirm").click();
  await dlg.waitFor({ state: "hidden", ...WAIT });
}
