import { test } from "node:test";
import assert from "node:assert/strict";
import { takeCardPayment, resumeCardPayment, refundToCard, CardFailure } from "../../../app/js/card-flow.js";
import { CardRelay, PracticeTerminal, CardError } from "../../../app/bridge/dojo-proxy.mjs";

/**
 * The bridge's own relay with its practice terminal, on a virtual clock that moves
 * only when the flow sleeps, so the terminal's stages are reached without waiting.
 */
function relay() {
  const clock = { now: 0 };
  const r = new CardRelay({ settingsFn: () => ({ useMock: true, apiKey: "" }), practice: new PracticeTerminal({ now: () => clock.now }) });
  const calls = [];
  const card = async (method, route, body) => {
    calls.push(`${method} ${route.replace(/_practice_\w+/, "_*")}`);
    try {
      return (await r.handle(method, route, body))[1];
    } catch (err) {
      if (err instanceof CardError) return { ok: false, status: err.status, message: err.message };
      throw err;
    }
  };
  const sleep = async (ms) => { clock.now += ms; };
  return { card, sleep, calls, clock };
}

test("card payments on the practice terminal", async (t) => {
  for (const [amount, approved, status] of [
    [1250, true, "Authorized"],
    [1299, false, "Declined"],
  ]) {
    await t.test(`${amount}p is ${status}`, async () => {
      const { card, sleep, calls } = relay();
      const seen = [];
      const r = await takeCardPayment({ card, amount, reference: "Till 1 #0042", sleep, onStatus: (s) => seen.push(s) });
      assert.equal(r.approved, approved);
      assert.equal(r.status, status);
      assert.equal(r.mock, true);
      assert.match(r.intentId, /^pi_/);
      assert.deepEqual(seen, ["Starting", "InitiateRequested", "Initiated", status]);
      assert.deepEqual(calls.slice(0, 3), ["GET terminals", "POST payment-intents", "POST terminal-sessions"]);
    });
  }

  await t.test("a payment on the terminal is followed up after a reload", async () => {
    const { card, sleep } = relay();
    let started;
    // The first page goes away while the guest is still at the terminal.
    const gone = new Error("page reloaded");
    await assert.rejects(
      takeCardPayment({ card, amount: 1250, sleep: async () => { throw gone; }, onStarted: async (s) => { started = s; } }),
      (err) => err === gone,
    );
    assert.match(started.sessionId, /^ts_/);
    const r = await resumeCardPayment({ card, sleep, ...started });
    assert.deepEqual([r.approved, r.status, r.intentId], [true, "Authorized", started.intentId]);
  });

  await t.test("a cancel is confirmed by the terminal before the flow ends", async () => {
    const { card, sleep, calls } = relay();
    let ask = 0;
    const r = await takeCardPayment({ card, amount: 500, sleep, shouldCancel: () => ++ask >= 2 });
    assert.deepEqual([r.approved, r.status], [false, "Canceled"]);
    assert.equal(calls.filter((c) => c.startsWith("PUT")).length, 1);
  });

  await t.test("a refused request stops the payment with a reason", async () => {
    const { card, sleep } = relay();
    await assert.rejects(takeCardPayment({ card, amount: 0, sleep }), (err) => err instanceof CardFailure && /amount must be/.test(err.message));
  });

  await t.test("a terminal that never decides is reported, not waited on for ever", async () => {
    const stuck = async (method, route) => {
      if (route === "terminals") return { ok: true, data: [{ terminalId: "t1", status: "Available" }] };
      if (route === "payment-intents") return { ok: true, data: { id: "pi_1" } };
      return { ok: true, data: { id: "ts_1", status: "Initiated" } };
    };
    await assert.rejects(takeCardPayment({ card: stuck, amount: 100, sleep: async () => {}, maxPolls: 5 }), /no outcome/);
  });
});

test("a refund to the card names the payment, and a refusal is a failure for staff", async () => {
  const asked = [];
  const card = async (method, route, body) => {
    asked.push([method, route, body]);
    return body.amount > 1000 ? { ok: false, mock: true, status: 400, data: { message: "the refunds would be more than the payment" } } : { ok: true, mock: true, status: 200, data: { refundId: "rfnd_1" } };
  };
  assert.deepEqual(await refundToCard({ card, reference: "pi_7", amount: 450, reason: "Cold", key: "r-00000001" }), { refundId: "rfnd_1", mock: true });
  assert.deepEqual(asked[0], ["POST", "payment-intents/pi_7/refunds", { amount: 450, reason: "Cold", key: "r-00000001" }]);
  await assert.rejects(refundToCard({ card, reference: "pi_7", amount: 5000, reason: "x", key: "r-00000002" }), (err) => err instanceof CardFailure && /more than the payment/.test(err.message));
});
