// A card payment through the print bridge's card-terminal relay. The page never talks
// to the card service itself: every step goes to /api/card/<route> on the bridge, which
// adds the venue's key (or answers from its practice terminal) and relays the answer as
// { ok, mock, status, data }.
//
// The steps are those of the terminal service: pick a terminal, create a payment intent
// for the amount, start a terminal session for it, then ask how the session is going
// until the terminal reports an outcome. Cancelling asks the terminal to stop and then
// keeps asking until it confirms, because a card can still be approved in that moment
// and the till must not lose a payment the guest has made.

const APPROVED = new Set(["Authorized", "Captured"]);
const ENDED = new Set(["Declined", "Canceled", "Cancelled", "Expired", "Failed", "Reversed"]);

const MESSAGES = {
  InitiateRequested: "Waking the card terminal…",
  Initiated: "Ask the guest to present their card",
  SignatureVerificationRequired: "Check the guest's signature on the terminal",
  SignatureVerificationInProgress: "Check the guest's signature on the terminal",
  Authorized: "Card approved",
  Captured: "Card approved",
  Declined: "Card declined",
  Canceled: "Payment cancelled",
  Cancelled: "Payment cancelled",
  Expired: "The terminal timed out",
  Failed: "The payment failed on the terminal",
};

export const statusMessage = (status) => MESSAGES[status] ?? `Terminal: ${status}`;

export class CardFailure extends Error {}

async function step(card, method, route, body, seen) {
  const answer = await card(method, route, body);
  if (answer?.mock === true) seen.mock = true;
  if (!answer || answer.ok !== true) {
    const detail = answer?.data?.message ?? answer?.message ?? (answer?.status ? `status ${answer.status}` : "no answer");
    throw new CardFailure(`The card terminal service refused the request (${detail}).`);
  }
  return answer.data;
}

/**
 * Runs one card payment. card(method, route, body) is the bridge client's relay call;
 * onStatus(status, message) hears each change; onStarted({ intentId, sessionId,
 * terminal }) hears once the terminal has the payment, so the caller can keep it and
 * follow it up after a reload; shouldCancel() is asked between polls.
 * Gives { approved, status, intentId, terminal, mock }.
 */
export async function takeCardPayment({ card, amount, currency = "GBP", reference, onStatus = () => {}, onStarted = async () => {}, shouldCancel = () => false, sleep, pollMs = 1000, maxPolls = 600 }) {
  const seen = { mock: false };
  const call = (method, route, body) => step(card, method, route, body, seen);
  onStatus("Starting", "Connecting to the card terminal…");
  const terminals = await call("GET", "terminals");
  const list = Array.isArray(terminals) ? terminals : terminals?.terminals ?? [];
  const terminal = list.find((t) => t.status === "Available") ?? list[0];
  if (!terminal) throw new CardFailure("No card terminal is set up for this venue.");

  const intent = await call("POST", "payment-intents", { amount, currency, reference });
  const session = await call("POST", "terminal-sessions", { terminalId: terminal.terminalId, paymentIntentId: intent.id });
  await onStarted({ intentId: intent.id, sessionId: session.id, terminal: terminal.terminalId });
  return follow(call, seen, session, { intentId: intent.id, terminal: terminal.terminalId, onStatus, shouldCancel, sleep, pollMs, maxPolls });
}

/**
 * Follows a payment that was already on the terminal when the page was reloaded, until
 * the terminal reports its outcome.
 */
export async function resumeCardPayment({ card, sessionId, intentId, terminal, onStatus = () => {}, shouldCancel = () => false, sleep, pollMs = 1000, maxPolls = 600 }) {
  const seen = { mock: false };
  const call = (method, route, body) => step(card, method, route, body, seen);
  const session = await call("GET", `terminal-sessions/${sessionId}`);
  return follow(call, seen, session, { intentId, terminal, onStatus, shouldCancel, sleep, pollMs, maxPolls });
}

async function follow(call, seen, session, { intentId, terminal, onStatus, shouldCancel, sleep, pollMs, maxPolls }) {
  let last = null;
  let cancelSent = false;
  for (let polls = 0; ; polls++) {
    const status = session.status;
    if (status !== last) {
      last = status;
      onStatus(status, statusMessage(status));
    }
    if (APPROVED.has(status)) return { approved: true, status, intentId, terminal, mock: seen.mock };
    if (ENDED.has(status)) return { approved: false, status, intentId, terminal, mock: seen.mock };
    if (polls >= maxPolls) {
      throw new CardFailure("The card terminal gave no outcome. Check the terminal's screen before taking the payment again.");
    }
    if (!cancelSent && shouldCancel()) {
      cancelSent = true;
      onStatus("Cancelling", "Cancelling on the terminal…");
      session = await call("PUT", `terminal-sessions/${session.id}/cancel`);
      continue;
    }
    await sleep(pollMs);
    session = await call("GET", `terminal-sessions/${session.id}`);
  }
}

/**
 * Gives money back to the card that made a payment (its payment intent), without the card
 * present. key names this refund, so asking again after a lost answer never pays out twice.
 * Gives { refundId, mock }.
 */
export async function refundToCard({ card, reference, amount, reason, key }) {
  const seen = { mock: false };
  const data = await step(card, "POST", `payment-intents/${reference}/refunds`, { amount, reason: String(reason ?? "").slice(0, 200), key }, seen);
  return { refundId: data?.refundId ?? "", mock: seen.mock };
}
