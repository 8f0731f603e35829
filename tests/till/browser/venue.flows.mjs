// The venue file round trip in the browser, at every screen size: a manager edits the menu
// and the staff on the till and saves with their PIN (the bridge writes data\venue.json),
// exports the file, imports an edited one, has a damaged one refused with nothing changed,
// and the till carries on with the last good copy when the file on disk is damaged.

import { test } from "node:test";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { escposRows, escposText } from "../escpos-text.mjs";
import { session, signIn, approveAs, addItem, category, text, assert, readVenueFile, venuePath, restoreVenue, suite, nextJob, jobCount, WAIT, ALEX, SIZES } from "./suite.mjs";

async function openEditor(till) {
  await till.locator("#manager-btn").click();
  await till.locator("#venue-btn").click();
  await till.locator("#venue-dialog").waitFor(WAIT);
}

const tab = (till, name) => till.locator("#venue-dialog .chip-btn", { hasText: new RegExp(`^${name}$`) }).click();

async function saveChanges(till) {
  await till.locator("#venue-save").click();
  await approveAs(till, ALEX);
  await till.locator("#venue-dialog .vf-status", { hasText: /^Saved$/ }).waitFor(WAIT);
}

export function register() {
  for (const size of SIZES) {
    test(`the venue file round trip: edit, save, export, import, a damaged file refused (${size.name})`, async (t) => {
      const s = await session(size);
      const scratch = join(suite.install.root, `import-${size.name}`);
      try {
        const till = await s.open("/", "till");
        await signIn(till, ALEX);

        await t.test("a new price and a new member of staff, saved with the manager's PIN", async () => {
          await openEditor(till);
          await tab(till, "Menu");
          await till.locator("#venue-dialog .chip-btn", { hasText: /^Draught$/ }).click();
          await till.locator("#venue-dialog .vf-row", { hasText: "Harbour Lager" }).click();
          await till.locator("#vf-item-price").fill("6.10");
          await s.shot(till, "venue-item");
          await till.locator("#vf-item-save").click();
          await tab(till, "Staff");
          await till.locator("#vf-new-name").fill("Jo");
          await till.locator("#vf-new-pin").fill("4444");
          await till.locator("#vf-new-pin2").fill("4444");
          await till.locator("#vf-staff-add").click();
          await till.locator("#venue-dialog .vf-name", { hasText: "Jo" }).waitFor(WAIT);
          await s.shot(till, "venue-staff");
          // A glass of wine is a 175 ml one, unless staff choose another.
          await tab(till, "Choices");
          await till.locator("#venue-dialog .vf-group").nth(1).getByLabel("Usual choice").selectOption({ label: "175 ml" });
          await saveChanges(till);
          const saved = readVenueFile();
          assert.equal(saved.modifierGroups.find((g) => g.id === "wine-measure").default, "175");
          assert.equal(saved.items.find((i) => i.id === "harbour-lager").price, 610);
          const jo = saved.staff.find((m) => m.name === "Jo");
          assert.equal(jo.role, "staff");
          assert.equal(jo.pin.scheme, "pbkdf2-sha256");
          assert.ok(!readFileSync(venuePath(), "utf8").includes("4444"), "no PIN in the file");
          await till.locator("#venue-dialog [data-close], #venue-dialog .btn", { hasText: /^Close$/ }).first().click();
          await category(till, "Draught");
          await till.locator(".item", { hasText: "Harbour Lager" }).locator(".item-price", { hasText: "£6.10" }).waitFor(WAIT);
        });

        await t.test("the file exported, edited and imported again", async () => {
          await openEditor(till);
          await tab(till, "Venue file");
          const [download] = await Promise.all([till.waitForEvent("download"), till.locator("#venue-export").click()]);
          const exported = JSON.parse(readFileSync(await download.path(), "utf8"));
          assert.equal(exported.format, "brightledge-epos-venue");
          assert.equal(exported.items.find((i) => i.id === "harbour-lager").price, 610);
          assert.deepEqual(exported.staff.map((m) => m.name), ["Alex", "Sam", "Jo"]);
          // The menu shared with another till, without its staff: a new lager on it.
          const edited = { ...exported, staff: [], items: [...exported.items, { id: "lighthouse", name: "Lighthouse Lager", category: "draught", price: 640, station: "bar", groups: ["pint-size"] }] };
          writeFileSync(scratch, JSON.stringify(edited));
          await till.locator("#venue-import").setInputFiles({ name: "menu.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(edited)) });
          await till.locator("#venue-dialog .vf-status", { hasText: `menu.json imported: ${edited.items.length} items, 11 tables, 3 staff. Save to use it.` }).waitFor(WAIT);
          await saveChanges(till);
          assert.ok(readVenueFile().items.some((i) => i.name === "Lighthouse Lager"));
          assert.deepEqual(readVenueFile().staff.map((m) => m.name), ["Alex", "Sam", "Jo"], "a file without staff keeps the staff");
        });

        await t.test("a damaged file is refused with its problem named, and nothing changes", async () => {
          const before = readFileSync(venuePath());
          const damaged = JSON.parse(readFileSync(scratch, "utf8"));
          damaged.items.at(-1).price = 6.4;
          await till.locator("#venue-import").setInputFiles({ name: "damaged.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(damaged)) });
          await till.locator("#venue-dialog .vf-status", { hasText: "damaged.json was not imported: nothing has changed." }).waitFor(WAIT);
          assert.match(await text(till, "#venue-dialog .vf-problems"), new RegExp(`items\\[${damaged.items.length - 1}\\] \\("Lighthouse Lager"\\)\\.price: must be a whole number from 0 to 10000000`));
          await till.locator("#venue-import").setInputFiles({ name: "notes.json", mimeType: "application/json", buffer: Buffer.from("{ not json") });
          await till.locator("#venue-dialog .vf-problems", { hasText: "the file is not valid JSON" }).waitFor(WAIT);
          await s.shot(till, "venue-refused");
          assert.equal(await till.locator("#venue-save").isDisabled(), true, "nothing to save");
          assert.deepEqual(readFileSync(venuePath()), before);
          await till.keyboard.press("Escape");
        });

        await t.test("Jo signs in with the PIN set on the manager screen", async () => {
          await till.locator("#staff-btn").click();
          await signIn(till, { name: "Jo", pin: "4444" });
          await addItem(till, "Draught", "Lighthouse Lager");
          assert.equal(await text(till, "#t-subtotal"), "£6.40");
        });

        await t.test("receipts always printed, as the venue now sets", async () => {
          await till.locator("#staff-btn").click();
          await signIn(till, ALEX);
          await openEditor(till);
          await tab(till, "Settings");
          await till.locator("#vf-receipts").selectOption("always");
          await saveChanges(till);
          await till.keyboard.press("Escape");
          assert.equal(readVenueFile().settings.receipts, "always");
          const seen = jobCount();
          // Jo's lager is still on the order: 6.40 + 3.20, and 1.20 service.
          await addItem(till, "Soft drinks", "Cola");
          assert.equal(await text(till, "#t-total"), "£10.80");
          await till.locator("#cash-btn").click();
          await till.locator(".quick-btn").first().click();
          await till.locator("#cash-take").click();
          const job = await nextJob(seen, "receipt");
          assert.match(escposText(job.bytes, 48), /^Cash tendered +£10\.80$/m);
          assert.equal(escposRows(job.bytes).drawer, true, "the receipt opens the drawer");
          assert.equal(await text(till, "#cash-copy"), "Print a copy");
          await till.locator("#cash-next").click();
        });

        await t.test("a venue file damaged on disk: the till says so and uses the last good copy", async () => {
          writeFileSync(venuePath(), '{ "format": "brightledge-epos-venue", "items": [');
          await till.reload();
          await till.waitForSelector("body.ready", WAIT);
          await signIn(till, { name: "Jo", pin: "4444" });
          await till.locator("#problems-chip").click();
          await till.locator("#problem-list li", { hasText: "The venue file (data\\venue.json) is damaged: the file is not valid JSON" }).waitFor(WAIT);
          await s.shot(till, "venue-damaged");
          await till.keyboard.press("Escape");
          await category(till, "Draught");
          await till.locator(".item", { hasText: "Lighthouse Lager" }).waitFor(WAIT);
          assert.match(readFileSync(venuePath(), "utf8"), /"items": \[$/, "the damaged file is left for whoever mends it");
          // The usual choice set on the manager screen: one tap, a 175 ml glass (5.50 + 1.60).
          await addItem(till, "Wine", "House Red");
          const red = till.locator(".line", { has: till.locator(".line-name", { hasText: /^House Red$/ }) });
          assert.equal(await text(red, ".line-mods"), "175 ml");
          assert.equal(await text(till, "#t-subtotal"), "£7.10");
        });
        assert.deepEqual(s.realProblems(), []);
      } finally {
        await s.close();
        restoreVenue();
      }
    });
  }
}
