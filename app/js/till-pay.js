// Taking payment on the till page: cash with change (keypad or keyboard), cards through
// the card terminal with an optional tip, each part of a split bill on its own, and the
// receipt printed always or on request, as the venue sets.

import { S, settings, money, now, save, by, queue, printReceipt, withKitchen, afterKitchen, putAll, render } from "./till-state.js";
import * as O from "./order.js";
import { orderTotals, quickTenders } from "./totals.js";
import { keypadPress } from "./money.js";
import { orderLabel } from "./receipt.js";
import { partsOf } from "./split.js";
import { takeCardPayment, resumeCardPayment, CardFailure } from "./card-flow.js";
import * as bridge from "./bridge-client.js";
import { h, fill, $, toast, openDialog, closeDialog } from "./dom.js";
import { keyboardPad } from "./screens/keypad.js";
import { askTip } from "./screens/tip-screen.js";

/** What the next payment is for: the part of a split bill chosen, or the whole order. */
export function payingFor(order) {
  if (!order?.split) return { part: null, due: order ? orderTotals(order).due : 0, label: "" };
  const parts = partsOf(order);
  const part = parts.find((p) => p.id === S.part && p.due > 0) ?? parts.find((p) => p.due > 0);
  return part ? { part: part.id, due: part.due, label: part.label } : { part: null, due: 0, label: "" };
}

const alwaysPrint = () => S.venue.settings.receipts === "always";

/**
 * After a payment: saves the order at once (a paid order with what has not gone to the
 * kitchen yet marked as sent), so the screen never offers to take the same money again.
 * Gives what is left to do: the kitchen tickets, the drawer, and the receipt when the venue
 * always prints one.
 */
async function recordPayment(order, { drawer }) {
  const openDrawer = () => (drawer ? queue("drawer", {}, "Cash drawer") : null);
  if (order.status !== "paid") {
    await save(order);
    return openDrawer;
  }
  const { order: sentOrder, rows, tickets } = withKitchen(order);
  await save(sentOrder, [...rows, ["meta", { key: "lastReceipt", id: sentOrder.id }]]);
  S.lastReceiptId = sentOrder.id;
  return async () => {
    await afterKitchen(tickets);
    if (alwaysPrint()) await printReceipt(sentOrder, { openDrawer: drawer });
    else await openDrawer();
  };
}

/** The receipt button of a finished payment: "Print receipt" when asked for, else a copy. */
function receiptButton(btn, order) {
  const paid = order.status === "paid";
  btn.hidden = !paid;
  btn.textContent = alwaysPrint() ? "Print a copy" : "Print receipt";
  btn.onclick = () => {
    btn.disabled = true;
    printReceipt(order, { copy: alwaysPrint() }).finally(() => { btn.disabled = false; });
  };
}

const nextLabel = (order) => (order.status === "paid" ? "New order" : "Next part");

export function openCash() {
  const o = S.current;
  if (!o || !o.lines.length) return;
  const dlg = $("#cash-dialog");
  const target = payingFor(o);
  const due = target.due;
  if (!due) return;
  let tendered = 0;
  $("#cash-entry").hidden = false;
  $("#cash-foot").hidden = false;
  $("#cash-done").hidden = true;
  $("#cash-done-foot").hidden = true;
  $("#cash-due").textContent = `${target.label ? `${target.label}: ` : ""}Due ${money(due)}`;
  const take = $("#cash-take");
  const draw = () => {
    $("#cash-tendered").textContent = money(tendered);
    take.disabled = tendered <= 0;
    take.textContent = tendered >= due ? `Take ${money(tendered)}` : tendered > 0 ? `Take ${money(tendered)} as part payment` : "Take cash";
  };
  const press = (k) => {
    if (k === "enter") {
      if (!take.disabled && !$("#cash-entry").hidden) take.click();
      else if (!$("#cash-done").hidden) $("#cash-next").click();
      return;
    }
    if ($("#cash-entry").hidden) return;
    tendered = keypadPress(tendered, k);
    draw();
  };
  const stopKeys = keyboardPad(dlg, press);
  dlg.addEventListener("close", stopKeys, { once: true });
  fill($("#cash-quick"), quickTenders(due).map((p, i) => h("button", { type: "button", class: "quick-btn", onclick: () => { tendered = p; draw(); } }, i === 0 ? `Exact ${money(p)}` : money(p))));
  fill($("#cash-keypad"), ["1", "2", "3", "4", "5", "6", "7", "8", "9", "00", "0", "back"].map((k) =>
    h("button", { type: "button", class: "key", "aria-label": k === "back" ? "Delete" : k, onclick: () => press(k) }, k === "back" ? "⌫" : k)));
  take.onclick = async () => {
    let result;
    try {
      result = O.payCash(S.current, tendered, now(), { part: target.part, by: by() });
    } catch (err) {
      return toast(err.message, "error");
    }
    const paid = result.order;
    if (paid.status !== "paid" && !target.part) {
      await save(paid);
      toast(`${money(tendered)} taken. ${money(orderTotals(paid).due)} still to pay.`);
      closeDialog(dlg);
      return;
    }
    const rest = await recordPayment(paid, { drawer: settings.features.openDrawerOnCash });
    $("#cash-entry").hidden = true;
    $("#cash-foot").hidden = true;
    $("#cash-done").hidden = false;
    $("#cash-done-foot").hidden = false;
    $("#cash-change").textContent = money(result.change);
    $("#cash-done-note").textContent = paid.status === "paid"
      ? `Order ${orderLabel(paid.number)} paid: ${money(orderTotals(paid).total)}. Tendered ${money(tendered)}.`
      : `${target.label} paid. ${money(orderTotals(paid).due)} still to pay on this order.`;
    receiptButton($("#cash-copy"), paid);
    $("#cash-next").textContent = nextLabel(paid);
    $("#cash-next").focus();
    await rest();
  };
  $("#cash-next").onclick = () => closeDialog(dlg);
  draw();
  openDialog(dlg);
}

/**
 * The card screen. With resume (a payment that was on the terminal when the page went
 * away, kept in the local database), it follows that payment instead of starting one.
 */
async function openCard(resume = null) {
  const o = S.current;
  if (!o || !o.lines.length) return;
  const target = resume ? { part: resume.part ?? null, due: resume.amount, label: "" } : payingFor(o);
  const due = target.due;
  if (!due) return;
  const tip = resume ? resume.tip ?? 0 : await askTip({ due, percents: S.venue.settings.tipPercents, money });
  if (tip === null) return;
  const dlg = $("#card-dialog");
  const charge = due + tip;
  let cancel = false;
  const status = $("#card-status");
  $("#card-due").textContent = tip ? `${money(charge)} with ${money(tip)} tip` : money(charge);
  $("#card-practice").hidden = true;
  bridge.cardStatus().then((c) => { $("#card-practice").hidden = !c.mock; }, () => {});
  $("#card-cancel").hidden = false;
  $("#card-cancel").disabled = false;
  $("#card-close").hidden = true;
  $("#card-next").hidden = true;
  $("#card-receipt").hidden = true;
  dlg.classList.remove("approved", "declined");
  status.textContent = resume ? "Checking the payment that was on the card terminal…" : "Connecting to the card terminal…";
  $("#card-cancel").onclick = () => { cancel = true; $("#card-cancel").disabled = true; };
  $("#card-close").onclick = () => closeDialog(dlg);
  $("#card-next").onclick = () => closeDialog(dlg);
  // The payment must run to an outcome, so the dialog does not close on Escape meanwhile.
  dlg.oncancel = (e) => { if (!$("#card-cancel").hidden) e.preventDefault(); };
  openDialog(dlg);
  const ended = (cls, text) => {
    dlg.classList.add(cls);
    status.textContent = text;
    $("#card-cancel").hidden = true;
  };
  const common = {
    card: bridge.card,
    onStatus: (_s, message) => { status.textContent = message; },
    shouldCancel: () => cancel,
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  };
  const run = resume
    ? resumeCardPayment({ ...common, ...resume })
    : takeCardPayment({
        ...common,
        amount: charge,
        currency: settings.currency,
        reference: `${settings.tillName} ${orderLabel(o.number)}`.slice(0, 100),
        onStarted: (started) => S.meta.put({ key: "cardPending", order: o.id, amount: due, tip, part: target.part, ...started }),
      });
  run.then(async (r) => {
    await S.meta.remove("cardPending");
    if (r.mock) $("#card-practice").hidden = false;
    if (!r.approved) {
      ended("declined", `${r.status === "Declined" ? "Card declined" : "No payment taken"}. The order is still open.`);
      $("#card-close").hidden = false;
      return;
    }
    const paid = O.payCard(S.current, due, r.intentId, now(), { part: target.part, tip, by: by() });
    const rest = await recordPayment(paid, { drawer: false });
    ended("approved", `Card approved: ${money(charge)}${paid.status === "paid" ? "" : `. ${money(orderTotals(paid).due)} still to pay.`}`);
    $("#card-next").textContent = nextLabel(paid);
    $("#card-next").hidden = false;
    receiptButton($("#card-receipt"), paid);
    await rest();
  }).catch(async (err) => {
    // While the bridge cannot be reached, a payment that reached the terminal stays kept,
    // so its outcome is looked up again (Card or a reload) rather than the guest paying
    // twice. Once the terminal service itself has answered with a refusal, it is dropped.
    const unreachable = err instanceof bridge.BridgeError && err.status === 0;
    if (!unreachable) await S.meta.remove("cardPending");
    const kept = unreachable && (await S.meta.get("cardPending"));
    ended("declined", kept
      ? `${err.message} Tap Card again to look up the payment that is on the terminal.`
      : err instanceof CardFailure || err instanceof bridge.BridgeError ? err.message : `The card payment stopped: ${err.message}`);
    $("#card-close").hidden = false;
  });
}

/** Card: first follows up a payment of this order still on the terminal, if any. */
export async function startCard() {
  const pending = S.current && (await S.meta.get("cardPending"));
  if (pending && pending.order === S.current.id) {
    openCard({ amount: pending.amount, tip: pending.tip ?? 0, part: pending.part ?? null, intentId: pending.intentId, sessionId: pending.sessionId, terminal: pending.terminal });
  } else {
    openCard();
  }
}

/** A card payment that was on the terminal when the page went away is followed up first. */
export async function resumePendingCard() {
  const pending = await S.meta.get("cardPending");
  if (!pending) return;
  const order = await S.orders.get(pending.order);
  if (!order || order.status !== "open") {
    await S.meta.remove("cardPending");
    return;
  }
  S.current = order;
  await putAll(S.db, [["meta", { key: "current", id: order.id }]]);
  render();
  await startCard();
}
