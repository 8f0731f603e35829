// The two data sources of the venue's data behind one interface, each with an in-memory
// store in place of the browser's database; the file source with a stand-in for the
// bridge client (the real bridge is in tests/bridge/venue.test.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { venueSource } from "../../../app/js/adapters/select.js";
import { readVenue, VenueError } from "../../../app/js/venue-format.js";
import { BridgeError } from "../../../app/js/bridge-client.js";
import { DEFAULT_STATIONS } from "../../../app/js/settings.js";
import { hashPin } from "../../../app/js/pin.js";

const sample = JSON.parse(readFileSync(new URL("../../../docs/venue-data.sample.json", import.meta.url), "utf8"));

function memoryMeta() {
  const rows = new Map();
  return { rows, get: async (k) => structuredClone(rows.get(k)), put: async (row) => void rows.set(row.key, structuredClone(row)) };
}

const withManager = async (venue) => ({ ...venue, staff: [{ id: "m1", name: "Mo", role: "manager", pin: await hashPin("2468", { iterations: 10_000 }) }] });

test("the demo source starts from the demo venue and keeps a manager's changes on the till", async () => {
  const store = memoryMeta();
  const src = venueSource("demo", { store, stations: DEFAULT_STATIONS });
  assert.equal(src.kind, "demo");
  const first = await src.load();
  assert.equal(first.venue.name, "The Harbour Lantern");
  assert.deepEqual(first.venue.staff, []);
  assert.equal(first.savedAt, null);

  const changed = await withManager({ ...first.venue, items: first.venue.items.map((i) => (i.id === "cola" ? { ...i, price: 350 } : i)) });
  await src.save(changed);
  const again = await venueSource("demo", { store, stations: DEFAULT_STATIONS }).load();
  assert.equal(again.venue.items.find((i) => i.id === "cola").price, 350);
  assert.equal(again.venue.staff[0].name, "Mo");

  await assert.rejects(src.save({ ...changed, items: [{ ...changed.items[0], price: -1 }] }), VenueError);
  store.rows.set("demoVenue", { key: "demoVenue", doc: { format: "nope" } });
  const damaged = await src.load();
  assert.equal(damaged.venue.items.find((i) => i.id === "cola").price, 320, "a damaged copy is not used");
  assert.match(damaged.warning, /could not be used/);
});

test("the file source reads through the bridge and keeps its own copy for when the bridge is away", async () => {
  const store = memoryMeta();
  const calls = [];
  let answer = { ok: true, doc: null, savedAt: null, warning: "" };
  let down = false;
  const bridge = {
    venue: async () => {
      if (down) throw new BridgeError("The print bridge is not answering.", 0);
      return answer;
    },
    saveVenue: async (doc, approval) => {
      calls.push({ doc, approval });
      if (approval.pin !== "2468") throw new BridgeError("That manager PIN is not right, so nothing was saved.", 403);
      return { ok: true, savedAt: "2026-12-20T10:00:00.000Z" };
    },
  };
  const src = venueSource("venue-file", { store, bridge, stations: DEFAULT_STATIONS });
  assert.equal(src.kind, "venue-file");

  const fresh = await src.load();
  assert.equal(fresh.fresh, true, "no file yet: the demo menu to start from");
  assert.equal(fresh.venue.name, "The Harbour Lantern");

  down = true;
  const away = await src.load();
  assert.equal(away.venue.name, "The Harbour Lantern");
  assert.match(away.warning, /not answering.*demo menu/);

  down = false;
  answer = { ok: true, doc: sample, savedAt: "2026-12-19T22:00:00.000Z", warning: "" };
  const read = await src.load();
  assert.equal(read.venue.name, "The Copper Kettle");
  assert.equal(read.savedAt, "2026-12-19T22:00:00.000Z");

  down = true;
  const kept = await src.load();
  assert.equal(kept.venue.name, "The Copper Kettle", "the copy kept from the last read");
  assert.match(kept.warning, /not answering\. The till is using the copy of the venue file it read at /);

  down = false;
  answer = { ok: true, doc: null, damaged: true, warning: "The venue file (data\\venue.json) is damaged: x. There is no good copy to use." };
  const damaged = await src.load();
  assert.equal(damaged.venue.name, "The Copper Kettle", "a damaged file with no good copy: the page's own copy");
  assert.match(damaged.warning, /is damaged/);

  const venue = await withManager(readVenue(sample).venue);
  await assert.rejects(src.save(venue, { staffId: "m1", pin: "1111" }), (err) => err instanceof VenueError && /not right/.test(err.message));
  const saved = await src.save(venue, { staffId: "m1", pin: "2468" });
  assert.equal(saved.savedAt, "2026-12-20T10:00:00.000Z");
  assert.equal(calls.at(-1).doc.format, "brightledge-epos-venue");
  assert.equal(calls.at(-1).doc.staff[0].pin.scheme, "pbkdf2-sha256");
  await assert.rejects(src.save({ ...venue, name: "" }, { staffId: "m1", pin: "2468" }), VenueError, "checked before it goes to the bridge");
  assert.equal(calls.length, 2);
});
