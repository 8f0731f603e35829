import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { runInNewContext } from "node:vm";
import { readSettings, DEFAULT_STATIONS } from "../../../app/js/settings.js";

const example = new URL("../../../app/config.example.js", import.meta.url);

test("the settings template is read without a single problem", () => {
  // config.js is a classic script that sets a global; run it the way the page does.
  const window = {};
  runInNewContext(readFileSync(example, "utf8"), { window });
  const { settings, problems } = readSettings(window.BL_EPOS_CONFIG);
  assert.deepEqual(problems, []);
  assert.equal(settings.mode, "demo");
  assert.ok(settings.cashFloat > 0);
  assert.ok(settings.serviceCharge.percent > 0);
  assert.ok(settings.kitchenStations.length >= 2);
  assert.ok(settings.receipt.header.length > 0 && settings.receipt.footer.length > 0);
});

test("missing settings give defaults and say so", () => {
  for (const raw of [undefined, null, "text", [1]]) {
    const { settings, problems } = readSettings(raw);
    assert.equal(problems.length, 1, String(raw));
    assert.deepEqual(settings.kitchenStations, DEFAULT_STATIONS);
    assert.deepEqual([settings.paperWidth, settings.cashFloat, settings.serviceCharge.percent], [48, 0, 0]);
  }
  assert.deepEqual(readSettings({}).problems, [], "an empty object is a valid choice of every default");
});

test("each mistyped value falls back and is reported by name", () => {
  for (const [raw, key, value] of [
    [{ paperWidth: 80 }, "paperWidth", 48],
    [{ paperWidth: 32.5 }, "paperWidth", 48],
    [{ cashFloat: "lots" }, "cashFloat", 0],
    [{ cashFloat: -5 }, "cashFloat", 0],
    [{ serviceCharge: { percent: 40 } }, "serviceCharge", 0],
    [{ serviceCharge: { percent: 12.555 } }, "serviceCharge", 0],
    [{ tillName: "" }, "tillName", "Till 1"],
    [{ mode: "hosted" }, "mode", "demo"],
    [{ kitchenStations: [{ id: "Grill!", name: "Grill" }] }, "kitchenStations", DEFAULT_STATIONS],
    [{ kitchenStations: [{ id: "a", name: "A" }, { id: "a", name: "B" }] }, "kitchenStations", DEFAULT_STATIONS],
    [{ receipt: { header: [1, 2] } }, "header", []],
    [{ currency: "JPY" }, "currency", "GBP"],
    [{ currency: "EURO" }, "currency", "GBP"],
    [{ currency: "eur" }, "currency", "GBP"],
    [{ locale: "not a locale" }, "locale", "en-GB"],
    [{ locale: 44 }, "locale", "en-GB"],
  ]) {
    const { settings, problems } = readSettings(raw);
    assert.equal(problems.length, 1, JSON.stringify(raw));
    assert.match(problems[0], new RegExp(key), JSON.stringify(raw));
    const got = key === "serviceCharge" ? settings.serviceCharge.percent : key === "header" ? settings.receipt.header : settings[key];
    assert.deepEqual(got, value, JSON.stringify(raw));
  }
});

test("good values are taken as written", () => {
  const { settings, problems } = readSettings({
    tillName: " Bar 2 ",
    paperWidth: 32,
    cashFloat: "150.50",
    serviceCharge: 12.5,
    kitchenStations: [{ id: "grill", name: "Grill", printer: true }],
    receipt: { header: "Line one\nLine two", footer: ["Bye"] },
    features: { cardPayments: false },
    currency: "EUR",
    locale: "de-DE",
  });
  assert.deepEqual(problems, []);
  assert.deepEqual([settings.currency, settings.locale], ["EUR", "de-DE"]);
  assert.equal(settings.tillName, "Bar 2");
  assert.equal(settings.cashFloat, 15050);
  assert.deepEqual(settings.serviceCharge, { percent: 12.5, label: "Service charge", optional: true });
  assert.deepEqual(settings.kitchenStations, [{ id: "grill", name: "Grill", printer: true }]);
  assert.deepEqual(settings.receipt.header, ["Line one", "Line two"]);
  assert.equal(settings.features.cardPayments, false);
  assert.equal(settings.features.kitchenDisplay, true);
});

test("the settings the page last received stand in when config.js does not load", async (t) => {
  const { venueConfig, lastKnownNote } = await import("../../../app/js/config-store.js");
  const storage = () => {
    const m = new Map();
    return { getItem: (k) => m.get(k) ?? null, setItem: (k, v) => m.set(k, String(v)), map: m };
  };
  await t.test("a loaded config is used and kept; without one the kept copy is used, saying when it came", () => {
    const store = storage();
    const venue = { venueName: "The Harbour Lantern", serviceCharge: { percent: 12.5 } };
    assert.deepEqual(venueConfig(venue, store), { raw: venue, lastKnown: null });
    const { raw, lastKnown } = venueConfig(undefined, store);
    assert.deepEqual(raw, venue);
    assert.ok(Date.parse(lastKnown.savedAt) <= Date.now());
    assert.match(lastKnownNote(lastKnown), /the last settings this till received are in use \(received \d\d\/\d\d\/\d{4}, \d\d:\d\d\)/);
    assert.equal(readSettings(raw).settings.venueName, "The Harbour Lantern");
  });
  await t.test("nothing kept, a damaged copy, or a config that is not an object leave the page as it was", () => {
    const store = storage();
    assert.deepEqual(venueConfig(undefined, store), { raw: undefined, lastKnown: null });
    store.setItem("brightledge-epos:config", "{not json");
    assert.deepEqual(venueConfig(undefined, store), { raw: undefined, lastKnown: null });
    assert.deepEqual(venueConfig("text", store), { raw: "text", lastKnown: null });
    assert.equal(store.map.get("brightledge-epos:config"), "{not json", "a config that is not an object is not kept");
  });
});
