import { test } from "node:test";
import assert from "node:assert/strict";
import { Outbox, MemoryStore, RefusedJob, retryDelay, FIRST_RETRY_MS, LONGEST_RETRY_MS } from "../../../app/js/outbox.js";
import { ids } from "./fixtures.mjs";

/** A bridge stand-in that can be switched off, refuse a kind of job, and records what it did. */
function fakeBridge() {
  const b = { up: true, refuse: new Set(), done: [] };
  b.send = async (job) => {
    if (!b.up) throw new Error("the print bridge did not answer");
    if (b.refuse.has(job.kind)) throw new RefusedJob("bad job");
    b.done.push(job.label);
  };
  return b;
}

function setup(store = new MemoryStore()) {
  const bridge = fakeBridge();
  const clock = { now: 1_000_000 };
  const box = new Outbox({ store, send: bridge.send, clock: () => clock.now, newId: ids("job") });
  return { box, bridge, clock, store };
}

test("retry pauses grow and stop growing", () => {
  assert.deepEqual([1, 2, 3, 4, 5, 6, 7, 20].map(retryDelay), [2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000]);
  assert.equal(retryDelay(1), FIRST_RETRY_MS);
  assert.equal(retryDelay(99), LONGEST_RETRY_MS);
});

test("jobs are sent oldest first and removed once done", async () => {
  const { box, bridge } = setup();
  for (const label of ["receipt 1", "drawer", "receipt 2"]) await box.enqueue("print", {}, label);
  assert.deepEqual(await box.flush(), { sent: 3, waiting: 0, held: 0 });
  assert.deepEqual(bridge.done, ["receipt 1", "drawer", "receipt 2"]);
  assert.deepEqual(await box.jobs(), []);
});

test("a stopped bridge keeps every job, in order, until it is back", async () => {
  const store = new MemoryStore();
  const first = setup(store);
  first.bridge.up = false;
  await first.box.enqueue("print", { n: 1 }, "a");
  await first.box.enqueue("print", { n: 2 }, "b");
  assert.deepEqual(await first.box.flush(), { sent: 0, waiting: 2, held: 0 });
  const [a, b] = await first.box.jobs();
  assert.equal(a.attempts, 1, "only the first job was tried");
  assert.equal(b.attempts, 0, "the job behind a failure is not sent out of order");
  assert.equal(a.nextAt, first.clock.now + FIRST_RETRY_MS);
  assert.match(a.lastError, /did not answer/);

  // A reload: a new outbox on the same store, the bridge up again.
  const second = setup(store);
  second.clock.now = first.clock.now + 1;
  assert.deepEqual(await second.box.flush(), { sent: 0, waiting: 2, held: 0 }, "not due yet");
  assert.deepEqual(second.bridge.done, []);
  second.clock.now = first.clock.now + FIRST_RETRY_MS;
  assert.deepEqual(await second.box.flush(), { sent: 2, waiting: 0, held: 0 });
  assert.deepEqual(second.bridge.done, ["a", "b"]);
});

test("a forced flush ignores the pause", async () => {
  const { box, bridge } = setup();
  bridge.up = false;
  await box.enqueue("print", {}, "a");
  await box.flush();
  bridge.up = true;
  assert.equal((await box.flush()).sent, 0);
  assert.equal((await box.flush({ force: true })).sent, 1);
});

test("a refused job is held and does not block the queue", async () => {
  const { box, bridge } = setup();
  bridge.refuse.add("bad");
  await box.enqueue("bad", {}, "broken");
  await box.enqueue("print", {}, "good");
  assert.deepEqual(await box.flush(), { sent: 1, waiting: 0, held: 1 });
  const [held] = await box.jobs();
  assert.equal(held.state, "held");
  assert.equal(await box.nextDue(), null, "a held job is not due by itself");
  bridge.refuse.clear();
  await box.retry(held.id);
  assert.equal(await box.nextDue(), 0);
  assert.deepEqual(await box.flush(), { sent: 1, waiting: 0, held: 0 });
  assert.deepEqual(bridge.done, ["good", "broken"]);
  await box.enqueue("bad", {}, "again");
  await box.discard((await box.jobs())[0].id);
  assert.deepEqual(await box.jobs(), []);
});

test("flushes do not overlap and listeners hear of changes", async () => {
  const { box, bridge } = setup();
  let release;
  const gate = new Promise((r) => (release = r));
  const send = bridge.send;
  let calls = 0;
  box.send = async (job) => {
    calls += 1;
    await gate;
    return send(job);
  };
  const heard = [];
  box.onChange((jobs) => heard.push(jobs.length));
  await box.enqueue("print", {}, "a");
  const one = box.flush();
  const two = box.flush();
  assert.equal(one, two, "a flush during a flush shares it");
  release();
  await one;
  assert.equal(calls, 1);
  assert.deepEqual(heard, [1, 0]);
});

/** A bridge whose two printers can each be off; it records what each printed, with the job ids. */
function twoPrinters() {
  const b = { off: new Set(), printed: { receipt: [], kitchen: [] }, ids: [] };
  b.send = async (job) => {
    const printer = job.payload.target ?? "receipt";
    b.ids.push(job.id);
    if (b.off.has(printer)) throw new Error(`the ${printer} printer cannot be reached`);
    b.printed[printer].push(job.label);
  };
  return b;
}

test("a failing receipt printer holds up only its own queue; each keeps its order", async () => {
  const bridge = twoPrinters();
  const clock = { now: 0 };
  const box = new Outbox({ store: new MemoryStore(), send: bridge.send, clock: () => clock.now, newId: ids("job") });
  bridge.off.add("receipt");
  for (const [target, label] of [["receipt", "bill 1"], ["kitchen", "ticket 1"], ["receipt", "bill 2"], ["kitchen", "ticket 2"], ["kitchen", "ticket 3"]]) {
    await box.enqueue("print", { target }, label);
  }
  await box.enqueue("drawer", {}, "drawer");
  assert.deepEqual(await box.flush(), { sent: 3, waiting: 3, held: 0 });
  assert.deepEqual(bridge.printed.kitchen, ["ticket 1", "ticket 2", "ticket 3"]);
  assert.deepEqual((await box.jobs()).map((j) => j.attempts), [1, 0, 0], "behind the failed bill, the receipt printer's jobs wait");
  bridge.off.clear();
  clock.now += FIRST_RETRY_MS;
  await box.flush();
  assert.deepEqual(bridge.printed.receipt, ["bill 1", "bill 2", "drawer"], "the drawer waits its turn on the receipt printer");
});

test("a job is sent with the id it was given when it was made, every time", async () => {
  const store = new MemoryStore();
  const bridge = twoPrinters();
  bridge.off.add("kitchen");
  const first = new Outbox({ store, send: bridge.send, newId: ids("job") });
  const job = await first.enqueue("print", { target: "kitchen" }, "ticket");
  await first.flush({ force: true });
  // A reload: another outbox on the same store.
  const second = new Outbox({ store, send: bridge.send, newId: ids("other") });
  await second.flush({ force: true });
  bridge.off.clear();
  await second.flush({ force: true });
  assert.deepEqual(bridge.ids, [job.id, job.id, job.id]);
  assert.deepEqual(bridge.printed.kitchen, ["ticket"]);
});

test("a printer's queue does not wait for the other printer's send in progress", async () => {
  let release;
  const gate = new Promise((r) => (release = r));
  const printed = [];
  const box = new Outbox({
    store: new MemoryStore(),
    newId: ids("job"),
    send: async (job) => {
      if (job.payload.target === "kitchen") await gate;
      printed.push(job.label);
    },
  });
  await box.enqueue("print", { target: "kitchen" }, "ticket");
  const kitchen = box.flush();
  await box.enqueue("print", { target: "receipt" }, "bill");
  assert.deepEqual(await box.flush({ printer: "receipt" }), { sent: 1, waiting: 0, held: 0 });
  assert.deepEqual(printed, ["bill"]);
  await box.enqueue("print", { target: "kitchen" }, "ticket 2");
  release();
  await kitchen;
  assert.deepEqual(printed, ["bill", "ticket", "ticket 2"], "a job added during its queue's flush goes out in it, in order");
});
