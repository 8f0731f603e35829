// Staff PINs and permissions, the venue document and its check, idle sign-out, courses
// and the floor plan.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { hashPin, verifyPin, isPinText, isPinRecord, ITERATIONS } from "../../../app/js/pin.js";
import { PinAttempts, STAFF_PIN_LIMITS, MANAGER_PIN_LIMITS } from "../../../app/js/pin-attempts.js";
import { PinGate } from "../../../app/js/pin-gate.js";
import { needsApproval, approvalRecord, MANAGER_ACTIONS } from "../../../app/js/staff.js";
import { readVenue, readVenueText, venueDocument, hasManager, refusalText, shownErrors, DEFAULT_SETTINGS } from "../../../app/js/venue-format.js";
import { demoDocument } from "../../../app/js/adapters/demo-source.js";
import { DEFAULT_STATIONS } from "../../../app/js/settings.js";
import { IdleWatch } from "../../../app/js/idle.js";
import { toSend, toSendNext, nextCourse, heldLines, byCourse } from "../../../app/js/courses.js";
import { floorPlan } from "../../../app/js/tables.js";
import * as O from "../../../app/js/order.js";
import { at } from "./fixtures.mjs";

const sampleText = readFileSync(new URL("../../../docs/venue-data.sample.json", import.meta.url), "utf8");
const sample = () => JSON.parse(sampleText);

test("PINs are kept as salted PBKDF2 hashes and checked against them", async () => {
  const rec = await hashPin("4821");
  assert.equal(rec.scheme, "pbkdf2-sha256");
  assert.equal(rec.iterations, ITERATIONS);
  assert.ok(isPinRecord(rec));
  assert.ok(!JSON.stringify(rec).includes("4821"), "the PIN itself is not in the record");
  assert.equal(await verifyPin("4821", rec), true);
  for (const wrong of ["4822", "48210", "", "abcd", 4821]) assert.equal(await verifyPin(wrong, rec), false, String(wrong));
  const again = await hashPin("4821", { iterations: 10_000 });
  assert.notEqual(again.salt, rec.salt, "every hash has its own salt");
  assert.equal(await verifyPin("4821", again), true);
  // A fixed salt gives the same hash: the record is reproducible from the PIN and salt alone.
  const salt = new Uint8Array(16).fill(7);
  assert.deepEqual(await hashPin("0000", { salt, iterations: 10_000 }), await hashPin("0000", { salt, iterations: 10_000 }));
  for (const bad of [null, { ...rec, scheme: "md5" }, { ...rec, iterations: 10 }, { ...rec, hash: "00" }, { ...rec, salt: "xyz" }]) {
    assert.equal(isPinRecord(bad), false);
    assert.equal(await verifyPin("4821", bad), false);
  }
  for (const [pin, ok] of [["1234", true], ["12345678", true], ["123", false], ["123456789", false], ["12a4", false], [" 1234", false]]) assert.equal(isPinText(pin), ok, pin);
});

test("wrong PINs: three free tries, then growing waits up to five minutes", () => {
  const { firstWaitMs: FIRST_WAIT_MS, longestWaitMs: LONGEST_WAIT_MS } = STAFF_PIN_LIMITS;
  let now = 0;
  const a = new PinAttempts({ now: () => now });
  a.failed();
  a.failed();
  assert.equal(a.wait(), 0);
  assert.equal(a.refusal(), "");
  a.failed();
  assert.equal(a.wait(), FIRST_WAIT_MS);
  assert.equal(a.refusal(), "Too many wrong PINs. Try again in 5 seconds.");
  now += FIRST_WAIT_MS;
  a.failed();
  assert.equal(a.wait(), 2 * FIRST_WAIT_MS);
  for (let i = 0; i < 20; i++) a.failed();
  assert.equal(a.wait(), LONGEST_WAIT_MS);
  assert.equal(a.refusal(), "Too many wrong PINs. Try again in 5 minutes.");
  a.succeeded();
  assert.equal(a.wait(), 0);
});

test("a count carried over from before goes on from where it was, but never waits longer than it could have", () => {
  const now = 1_000_000;
  const day = 24 * 60 * 60_000;
  // [what, limits, carried over, then { failures, wait, locked }, the wait after one more wrong PIN]
  const cases = [
    ["a wait under way", STAFF_PIN_LIMITS, { failures: 4, until: now + 7_000 }, { failures: 4, wait: 7_000, locked: false }, 20_000],
    ["a wait past five minutes", STAFF_PIN_LIMITS, { failures: 30, until: now + day }, { failures: 30, wait: 5 * 60_000, locked: false }, 5 * 60_000],
    ["a wait already over", STAFF_PIN_LIMITS, { failures: 2, until: now - 1 }, { failures: 2, wait: 0, locked: false }, 5_000],
    ["damaged values", STAFF_PIN_LIMITS, { failures: "3", until: "soon" }, { failures: 0, wait: 0, locked: false }, 0],
    ["unusable values", STAFF_PIN_LIMITS, { failures: 2.5, until: Infinity }, { failures: 0, wait: 0, locked: false }, 0],
    ["a negative count", STAFF_PIN_LIMITS, { failures: -4, until: undefined }, { failures: 0, wait: 0, locked: false }, 0],
    ["a lock-out past fifteen minutes", MANAGER_PIN_LIMITS, { failures: 10, until: now + day }, { failures: 10, wait: 15 * 60_000, locked: true }, 15 * 60_000],
    ["a lock-out already over", MANAGER_PIN_LIMITS, { failures: 10, until: now - 1 }, { failures: 10, wait: 0, locked: false }, 15 * 60_000],
    ["delays before the lock-out", MANAGER_PIN_LIMITS, { failures: 8, until: now + 60_000 }, { failures: 8, wait: 60_000, locked: false }, 64_000],
  ];
  for (const [what, limits, kept, held, next] of cases) {
    const a = new PinAttempts({ limits, now: () => now, ...kept });
    assert.deepEqual({ failures: a.failures, wait: a.wait(), locked: a.locked }, held, what);
    a.failed();
    assert.equal(a.wait(), next, `${what}: the next wrong PIN`);
    assert.deepEqual(a.snapshot(), { failures: held.failures + 1, until: next ? now + next : a.until }, `${what}: kept for next time`);
  }
});

test("the till page keeps its count of wrong PINs over a reload", async () => {
  let now = 0;
  const kept = new Map();
  const storage = { getItem: (k) => kept.get(k) ?? null, setItem: (k, v) => kept.set(k, v) };
  const member = { pin: await hashPin("4821", { iterations: 10_000 }) };
  const gate = new PinGate({ storage, now: () => now });
  const said = [];
  for (let i = 0; i < 3; i++) said.push((await gate.check(member, "1111")).message);
  assert.deepEqual(said, ["That PIN is not right.", "That PIN is not right.", "Too many wrong PINs. Try again in 5 seconds."]);
  const reloaded = new PinGate({ storage, now: () => now });
  assert.deepEqual(await reloaded.check(member, "4821"), { ok: false, message: "Too many wrong PINs. Try again in 5 seconds." });
  now += 5_000;
  assert.deepEqual(await reloaded.check(member, "1111"), { ok: false, message: "Too many wrong PINs. Try again in 10 seconds." });
  now += 10_000;
  assert.deepEqual(await new PinGate({ storage, now: () => now }).check(member, "4821"), { ok: true, message: "" });
  assert.deepEqual(JSON.parse([...kept.values()][0]), { failures: 0, until: 0 }, "the right PIN clears the kept count");
  kept.set([...kept.keys()][0], "{not json");
  assert.deepEqual(await new PinGate({ storage, now: () => now }).check(member, "1111"), { ok: false, message: "That PIN is not right." },
    "a damaged record starts the count afresh");
});

test("what needs a manager, and the record of who approved", () => {
  const sam = { id: "s1", name: "Sam", role: "staff" };
  const mo = { id: "m1", name: "Mo", role: "manager" };
  for (const action of ["void", "removeLine", "refund", "discount", "noSale", "priceOverride", "zReport", "editVenue"]) {
    assert.ok(action in MANAGER_ACTIONS, action);
    assert.equal(needsApproval(sam, action), true, action);
    assert.equal(needsApproval(mo, action), false, action);
  }
  assert.throws(() => needsApproval(sam, "dance"), RangeError);
  assert.deepEqual(approvalRecord(sam, mo, at(1)), { by: "s1", byName: "Sam", approvedBy: "m1", approvedByName: "Mo", at: at(1) });
  assert.throws(() => approvalRecord(sam, sam, at(1)), /not a manager/);
});

test("the sample venue file and the demo venue are complete venue documents", () => {
  const r = readVenueText(sampleText);
  assert.deepEqual(r.errors, undefined);
  assert.equal(r.venue.name, "The Copper Kettle");
  assert.equal(r.venue.items.find((i) => i.id === "beans").vatRate, 0);
  assert.equal(r.venue.items.find((i) => i.id === "pie").vatRate, 20, "the venue's rate where an item names none");
  assert.deepEqual(r.venue.items.find((i) => i.id === "lime-soda").groups, []);
  assert.equal(r.venue.settings.idleSignOutMinutes, 3);
  assert.equal(hasManager(r.venue), false);
  const demo = readVenue(demoDocument(DEFAULT_STATIONS));
  assert.equal(demo.ok, true, demo.errors?.join("\n"));
  assert.ok(demo.venue.tables.length >= 8);
  // A document read and written again is the same document.
  assert.deepEqual(readVenue(JSON.parse(JSON.stringify(venueDocument(r.venue)))).venue, r.venue);
  const bare = readVenue({ format: "brightledge-epos-venue", version: 1, name: "Bare", stations: [{ id: "k", name: "K" }], categories: [{ id: "c", name: "C" }], items: [] });
  assert.deepEqual(bare.venue.settings, { ...DEFAULT_SETTINGS });
});

test("a damaged venue file is refused whole, with the problem named", async () => {
  const pin = await hashPin("1111", { iterations: 10_000 });
  const cases = [
    ["not JSON", () => "{ items: [", /not valid JSON/],
    ["another kind of file", (d) => ({ ...d, format: "menu" }), /not a venue file/],
    ["a newer version", (d) => ({ ...d, version: 2 }), /newer version/],
    ["a price in pounds", (d) => (d.items[0].price = 5.2, d), /items\[0\] \("Kettle Bitter"\)\.price: must be a whole number from 0 to 10000000/],
    ["an unknown category", (d) => (d.items[1].category = "beer", d), /items\[1\] \("Copper Lager"\)\.category: "beer" is not one of the categories/],
    ["an unknown station", (d) => (d.items[1].station = "grill", d), /\.station: "grill" is not one of the stations/],
    ["an unknown modifier group", (d) => (d.items[1].groups = ["size", "ice"], d), /"ice" is not one of the modifier groups/],
    ["an item id used twice", (d) => (d.items[1].id = "bitter", d), /items: the id "bitter" is used twice/],
    ["a VAT rate above 100", (d) => (d.items[2].vatRate = 120, d), /vatRate: must be a VAT rate/],
    ["a course the venue does not have", (d) => (d.items[3].course = 4, d), /course: must be a whole number from 0 to 3/],
    ["a group asking more than it offers", (d) => (d.modifierGroups[2].min = 3, d.modifierGroups[2].max = 3, d), /min asks for more choices/],
    ["a default that is not an option", (d) => (d.modifierGroups[0].default = "third", d), /default: must be the id of one of its options/],
    ["a table off the plan", (d) => (d.tables[0].x = 90, d), /tables\[0\] \("1"\): lies partly outside the floor plan/],
    ["a PIN kept in clear", (d) => (d.staff = [{ id: "m1", name: "Mo", role: "manager", pin: "1234" }], d), /staff\[0\] \("Mo"\)\.pin: must be a PIN hash/],
    ["a role that does not exist", (d) => (d.staff = [{ id: "m1", name: "Mo", role: "owner", pin }], d), /role: must be "staff" or "manager"/],
    ["an unknown colour", (d) => (d.categories[0].colour = "pink", d), /colour: must be one of/],
    ["no stations", (d) => (d.stations = [], d), /stations: needs at least one entry/],
    ["a name with a line break", (d) => (d.items[0].name = "Kettle\nBitter", d), /name: must be text/],
  ];
  for (const [what, damage, message] of cases) {
    const out = damage(sample());
    const r = typeof out === "string" ? readVenueText(out) : readVenue(out);
    assert.equal(r.ok, false, what);
    assert.match(r.errors.join("\n"), message, what);
  }
  const many = sample();
  for (const it of many.items) it.price = -1;
  for (const t of many.tables) t.seats = 0;
  for (const c of many.categories) c.colour = "pink";
  for (const st of many.stations) st.printer = "yes";
  const r = readVenue(many);
  assert.equal(r.errors.length, 23);
  assert.deepEqual(shownErrors(r.errors).slice(19), [r.errors[19], "and 3 more"]);
  assert.match(refusalText(r.errors), /^This venue data cannot be used: stations\[0\] \("Kitchen"\)\.printer: must be true or false \(and 22 more problems\)\.$/);
  assert.equal(readVenueText("x".repeat(1_000_001)).ok, false);
});

test("idle sign-out after the venue's minutes, and never with 0", () => {
  let now = 0;
  let fired = 0;
  const w = new IdleWatch({ minutes: 3, onIdle: () => (fired += 1), now: () => now });
  now = 179_000;
  assert.equal(w.check(), false);
  w.poke();
  now += 179_000;
  assert.equal(w.check(), false, "activity started the wait again");
  now += 1000;
  assert.equal(w.check(), true);
  assert.equal(w.check(), false, "signed out once");
  assert.equal(fired, 1);
  const never = new IdleWatch({ minutes: 0, onIdle: () => (fired += 1), now: () => now });
  now += 24 * 3600_000;
  assert.equal(never.check(), false);
});

test("courses: starters go first, the next course is called away, drinks go straight away", () => {
  const item = (id, course, station = "kitchen") => ({ id, name: id, category: "c", station, price: 100, vatRate: 20, course });
  let lineNo = 0;
  const add = (o, it) => O.addItem(o, it, [], { lineId: `l${++lineNo}`, now: at(0) });
  let o = O.newOrder({ id: "o", number: 1, till: "T", session: 1, now: at(0), serviceChargePercent: 0 });
  for (const it of [item("wine", 0, "bar"), item("soup", 1), item("steak", 2), item("pudding", 3)]) o = add(o, it);
  const send = (order, pick) => {
    const plan = pick(order);
    return O.markSent(order, at(1), plan).order;
  };
  assert.deepEqual(toSend(o), { away: 1, lines: ["l1", "l2"] });
  assert.deepEqual(heldLines(o).map((l) => l.name), ["steak", "pudding"]);
  o = send(o, toSend);
  assert.equal(nextCourse(o), 2);
  assert.deepEqual(toSend(o).lines, [], "nothing new to send until the next course is called");
  o = add(o, item("beer", 0, "bar"));
  assert.deepEqual(toSend(o), { away: 1, lines: ["l5"] }, "a drink added later goes at once");
  o = send(o, toSend);
  assert.deepEqual(toSendNext(o), { away: 2, lines: ["l3"] });
  o = send(o, toSendNext);
  assert.deepEqual(toSendNext(o), { away: 3, lines: ["l4"] });
  o = send(o, toSendNext);
  assert.equal(nextCourse(o), null);
  assert.equal(o.courseAway, 3);
  assert.deepEqual(byCourse(o.lines).map((g) => [g.course, g.lines.map((l) => l.name)]), [[0, ["wine", "beer"]], [1, ["soup"]], [2, ["steak"]], [3, ["pudding"]]]);
  // An order without courses sends everything at once.
  let bar = add(O.newOrder({ id: "p", number: 2, till: "T", session: 1, now: at(0), serviceChargePercent: 0 }), item("ale", 0, "bar"));
  assert.deepEqual(toSend(bar), { away: 0, lines: [bar.lines[0].id] });
});

test("the floor plan shows each table's status from its open order", () => {
  const tables = [{ id: "t1", name: "1" }, { id: "t2", name: "2" }, { id: "t3", name: "3" }, { id: "t4", name: "4" }, { id: "t5", name: "5" }];
  const item = { id: "pie", name: "Pie", category: "c", station: "kitchen", price: 1000, vatRate: 20 };
  const mk = (n, table) => O.addItem(O.newOrder({ id: `o${n}`, number: n, till: "T", session: 1, now: at(0), serviceChargePercent: 0, table }), item, [], { lineId: `l${n}`, now: at(0), qty: 2 });
  const seated = mk(1, tables[1]);
  const ordered = O.markSent(mk(2, tables[2]), at(1)).order;
  const bill = O.markBillPrinted(ordered, at(2));
  const paying = O.payCash(mk(4, tables[4]), 500, at(3)).order;
  const plan = floorPlan(tables, [seated, { ...bill, table: "t4", id: "o3" }, paying]);
  assert.deepEqual(plan.map((t) => [t.id, t.status, t.statusText, t.order?.number ?? null]), [
    ["t1", "free", "Free", null],
    ["t2", "seated", "Ordering", 1],
    ["t3", "free", "Free", null],
    ["t4", "bill", "Bill printed", 2],
    ["t5", "paying", "Part paid", 4],
  ]);
  assert.equal(seated.name, "2", "an order on a table is named after it");
});
