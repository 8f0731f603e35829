// The till page: menu, order, payments, kitchen tickets, reports and the manager menu.
// Every change to an order is saved to the local database before the screen shows it,
// and every job for the print bridge goes through the outbox, so closing the page or
// restarting the bridge at any moment loses nothing.

import { readSettings } from "./settings.js";
import { lastKnownNote, venueConfig } from "./config-store.js";
import { buildMenu, checkModifiers, toggleOption } from "./menu.js";
import { demoVenue } from "./menu/demo-venue.js";
import * as O from "./order.js";
import { orderTotals, lineTotal, unitPrice, quickTenders } from "./totals.js";
import { formatMoney, keypadPress } from "./money.js";
import { ticketsFor } from "./kitchen.js";
import { firstSession, nextSession, summarize, zBlockers } from "./reports.js";
import { receiptFor, kitchenSlip, reportSlip, layoutRows, orderLabel } from "./receipt.js";
import { Outbox, RefusedJob, printerOf } from "./outbox.js";
import { takeCardPayment, resumeCardPayment, CardFailure } from "./card-flow.js";
import * as bridge from "./bridge-client.js";
import { openDb, table, putAll, announce, newId } from "./db.js";
import { h, fill, $, toast, openDialog, closeDialog, clock } from "./dom.js";
import { mountUpdateScreen } from "./update-screen.js";
import { registerServiceWorker } from "./sw-register.js";

const config = venueConfig(globalThis.BL_EPOS_CONFIG);
const { settings, problems } = readSettings(config.raw);
const menu = buildMenu(demoVenue, settings.kitchenStations);
const settingsNote = config.lastKnown ? lastKnownNote(config.lastKnown, settings.locale) : null;
const allProblems = [...problems, ...menu.problems];
const money = (p) => formatMoney(p, settings.currency, settings.locale);
const plural = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
const now = () => new Date().toISOString();

const S = {
  db: null,
  orders: null,
  session: null,
  counter: 1,
  current: null, // the open order on screen
  openOrders: [],
  category: menu.categories[0]?.id,
  health: null,
  outbox: null,
  lastReceiptId: null,
};

// ---------- saving ----------

/** Saves the order on screen (and anything that must change with it) in one transaction. */
async function save(order, extra = []) {
  await putAll(S.db, [
    ["orders", order],
    ["meta", { key: "current", id: order.status === "open" ? order.id : null }],
    ...extra,
  ]);
  S.current = order.status === "open" ? order : null;
  await refreshOpenOrders();
  announce("orders");
  render();
}

async function change(fn) {
  try {
    await save(fn(S.current));
  } catch (err) {
    toast(err.message, "error");
  }
}

async function ensureOrder() {
  if (S.current) return S.current;
  const order = O.newOrder({
    id: newId(),
    number: S.counter,
    till: settings.tillName,
    session: S.session.number,
    now: now(),
    serviceChargePercent: settings.serviceCharge.percent,
  });
  S.counter += 1;
  await save(order, [["meta", { key: "counter", session: S.session.number, next: S.counter }]]);
  return order;
}

async function refreshOpenOrders() {
  const all = await S.orders.all();
  S.openOrders = all.filter((o) => o.status === "open" && o.till === settings.tillName).sort((a, b) => a.number - b.number);
}

// ---------- bridge jobs ----------

async function sendJob(job) {
  try {
    if (job.kind === "print") await bridge.print(job.payload.layout, job.payload.target, job.id);
    else if (job.kind === "drawer") await bridge.openDrawer(job.id);
    else throw new RefusedJob("This till does not know how to print this.");
  } catch (err) {
    if (err instanceof bridge.BridgeError && err.refused) throw new RefusedJob(err.message);
    throw err;
  }
}

/**
 * Puts a job in the outbox and starts its printer's queue. Resolves once the job is saved,
 * not printed: a slow printer must not hold up what staff do next, nor the other printer.
 */
async function queue(kind, payload, label) {
  const job = await S.outbox.enqueue(kind, payload, label);
  S.outbox.flush({ printer: job.printer }).then(async () => {
    if ((await S.outbox.jobs()).some((j) => j.id === job.id)) toast(`${label}: waiting for the printer`, "warn");
  });
}

const printReceipt = (order, opts = {}) =>
  queue("print", { target: "receipt", layout: receiptFor(order, settings, { now: now(), ...opts }) }, `Receipt ${orderLabel(order.number)}${opts.copy ? " (copy)" : ""}`);

function scheduleFlush() {
  setInterval(async () => {
    const due = await S.outbox.nextDue();
    if (due !== null && due <= Date.now()) S.outbox.flush();
  }, 1500);
}

// ---------- kitchen ----------

/**
 * Marks the order's new lines as sent and makes their tickets. Gives the order, the
 * tickets, and the rows to save with the order (for the kitchen display, when in use).
 */
function withKitchen(order) {
  const { order: sentOrder, sent } = O.markSent(order, now());
  if (!sent.length) return { order, rows: [], tickets: [] };
  const tickets = ticketsFor(sentOrder, sent, settings.kitchenStations, { now: now(), idFor: () => newId() });
  const rows = settings.features.kitchenDisplay ? tickets.map((t) => ["tickets", t]) : [];
  return { order: sentOrder, rows, tickets };
}

/** After the tickets are saved: tells the kitchen display, and prints on station printers. */
async function afterKitchen(tickets) {
  if (!tickets.length) return;
  if (settings.features.kitchenDisplay) announce("tickets");
  const printers = settings.kitchenStations.filter((s) => settings.features.kitchenPrinter || s.printer);
  for (const t of tickets) {
    const st = printers.find((s) => s.id === t.station);
    if (st) await queue("print", { target: "kitchen", layout: kitchenSlip(t, st.name, settings.paperWidth) }, `${st.name} ticket ${orderLabel(t.orderNumber)}`);
  }
}

async function sendToKitchen() {
  if (!S.current) return;
  const { order, rows, tickets } = withKitchen(S.current);
  if (!tickets.length && order === S.current) return toast("Nothing new to send");
  await save(order, rows);
  await afterKitchen(tickets);
  toast(tickets.length ? `Sent to ${tickets.map((t) => stationName(t.station)).join(" and ")}` : "Marked as sent");
}

const stationName = (id) => settings.kitchenStations.find((s) => s.id === id)?.name ?? id;

// ---------- rendering ----------

function renderCategories() {
  fill(
    $("#categories"),
    menu.categories.map((c) =>
      h("button", {
        type: "button",
        class: `cat cat-${c.colour}${c.id === S.category ? " active" : ""}`,
        "aria-pressed": String(c.id === S.category),
        onclick: () => { S.category = c.id; render(); },
      }, c.name),
    ),
  );
}

function renderItems() {
  const cat = menu.categories.find((c) => c.id === S.category);
  fill(
    $("#items"),
    menu.itemsIn(S.category).map((item) =>
      h("button", { type: "button", class: `item cat-${cat.colour}`, onclick: () => pickItem(item) },
        h("span", { class: "item-name" }, item.name),
        h("span", { class: "item-foot" },
          h("span", { class: "item-price" }, money(item.price)),
          item.groups.length ? h("span", { class: "item-opts", title: "Has choices" }, "choices") : null),
      ),
    ),
  );
}

function renderOrder() {
  const o = S.current;
  const t = o ? orderTotals(o) : orderTotals({ lines: [], payments: [], serviceCharge: false });
  $("#order-no").textContent = o ? `Order ${orderLabel(o.number)}` : "New order";
  $("#order-name-btn").textContent = o?.name ? o.name : "Add table or name";
  $("#order-name-btn").classList.toggle("has-name", Boolean(o?.name));
  $("#empty-order").hidden = Boolean(o && o.lines.length);
  fill(
    $("#lines"),
    (o?.lines ?? []).map((l) =>
      h("li", { class: `line${l.sent ? " sent" : ""}` },
        h("button", { type: "button", class: "line-btn", onclick: () => editLine(l.id) },
          h("span", { class: "line-qty" }, String(l.qty)),
          h("span", { class: "line-main" },
            h("span", { class: "line-name" }, l.name),
            l.modifiers.length ? h("span", { class: "line-mods" }, l.modifiers.map((m) => m.name).join(", ")) : null,
            l.note ? h("span", { class: "line-note" }, l.note) : null),
          h("span", { class: "line-side" },
            h("span", { class: "line-total" }, money(lineTotal(l))),
            l.sent ? h("span", { class: "line-sent" }, "sent") : null)),
      ),
    ),
  );
  const sc = settings.serviceCharge;
  $("#t-subtotal").textContent = money(t.subtotal);
  $("#sc-label").textContent = o && !o.serviceCharge ? `${sc.label} (off)` : `${sc.label} ${sc.percent}%`;
  $("#sc-toggle").setAttribute("aria-pressed", String(Boolean(o?.serviceCharge)));
  $("#sc-toggle").disabled = !o || !sc.optional || o.payments.length > 0 || !(sc.percent > 0);
  $("#t-service").textContent = money(t.serviceCharge);
  $(".sc-row").hidden = !(sc.percent > 0);
  $("#paid-row").hidden = !t.paid;
  $("#t-paid").textContent = `−${money(t.paid)}`;
  $("#total-label").textContent = t.paid ? "Still to pay" : "Total";
  $("#t-total").textContent = money(t.paid ? t.due : t.total);
  const has = Boolean(o && o.lines.length);
  $("#cash-btn").disabled = !has;
  $("#card-btn").disabled = !has || !settings.features.cardPayments;
  $("#card-btn").hidden = !settings.features.cardPayments;
  $("#send-btn").disabled = !has || !o.lines.some((l) => !l.sent);
  $("#send-btn").hidden = !settings.features.kitchenDisplay && !settings.features.kitchenPrinter;
  $("#bill-btn").disabled = !has;
  $("#void-btn").disabled = !o || o.payments.length > 0;
  $("#new-order-btn").disabled = !o;
  $("#cash-btn").textContent = has ? `Cash ${money(t.due)}` : "Cash";
  $("#card-btn").textContent = has ? `Card ${money(t.due)}` : "Card";
  $("#open-count").textContent = String(S.openOrders.length);
  $("#open-count").classList.toggle("zero", S.openOrders.length === 0);
}

function renderStatus() {
  const chip = $("#bridge-chip");
  const hl = S.health;
  if (!hl) {
    chip.textContent = "Printer offline";
    chip.className = "chip chip-bad";
  } else if (hl.lastError) {
    chip.textContent = "Printer problem";
    chip.className = "chip chip-warn";
    chip.title = hl.lastError;
  } else {
    chip.textContent = "Printer ready";
    chip.className = "chip chip-good";
    chip.title = "";
  }
  $("#test-chip").hidden = !hl?.test;
  $("#problems-chip").hidden = allProblems.length === 0;
  $("#settings-chip").hidden = !settingsNote;
}

const PRINTER_NAMES = { receipt: "Receipt printer", kitchen: "Kitchen printer" };

/** What staff read about a job in the print queue. */
function jobStatus(j) {
  if (j.state === "held") return `Not printed: ${j.lastError}`;
  if (j.lastError) return `Waiting: ${j.lastError} It is tried again by itself.`;
  return "Waiting to print";
}

function renderQueue(jobs) {
  const waiting = jobs.length;
  const chip = $("#queue-chip");
  chip.hidden = waiting === 0;
  chip.textContent = `${plural(waiting, "print")} waiting`;
  $("#queue-summary").textContent = waiting ? chip.textContent : "Nothing waiting";
  fill(
    $("#queue-list"),
    jobs.length
      ? jobs.map((j) =>
          h("li", { class: `queue-item ${j.state}` },
            h("div", {}, h("strong", {}, j.label), h("span", { class: "queue-printer" }, PRINTER_NAMES[printerOf(j)]), h("span", { class: "muted" }, jobStatus(j))),
            h("div", { class: "queue-actions" },
              j.state === "held" ? h("button", { type: "button", class: "btn btn-quiet", onclick: () => S.outbox.retry(j.id).then(() => S.outbox.flush()) }, "Retry") : null,
              h("button", { type: "button", class: "btn btn-quiet", onclick: () => S.outbox.discard(j.id) }, "Discard"))),
        )
      : [h("li", { class: "muted" }, "Every print has gone to the printer.")],
  );
}

function render() {
  renderCategories();
  renderItems();
  renderOrder();
  renderStatus();
}

// ---------- adding items ----------

async function pickItem(item) {
  if (S.current && S.current.payments.length) return toast("This order has a payment taken; start a new order for more items", "warn");
  if (!item.groups.length) {
    await ensureOrder();
    return change((o) => O.addItem(o, item, [], { lineId: newId(), now: now() }));
  }
  openModifiers(item);
}

function openModifiers(item) {
  const dlg = $("#modifier-dialog");
  let keys = menu.groupsOf(item).filter((g) => g.min === 1 && g.max === 1).map((g) => `${g.id}:${g.options[0].id}`);
  const draw = () => {
    const check = checkModifiers(menu, item, keys);
    $("#mod-title").textContent = item.name;
    $("#mod-price").textContent = money(unitPrice({ unitPrice: item.price, modifiers: check.modifiers }));
    fill(
      $("#mod-groups"),
      menu.groupsOf(item).map((g) =>
        h("fieldset", { class: "mod-group" },
          h("legend", {}, g.name, h("span", { class: "muted" }, g.min ? " required" : g.max > 1 ? ` up to ${g.max}` : " optional")),
          h("div", { class: "mod-options" },
            g.options.map((opt) => {
              const on = keys.includes(`${g.id}:${opt.id}`);
              return h("button", {
                type: "button",
                class: `mod-opt${on ? " on" : ""}`,
                "aria-pressed": String(on),
                onclick: () => { keys = toggleOption(menu, item, keys, g.id, opt.id); draw(); },
              }, h("span", {}, opt.name), opt.price ? h("span", { class: "mod-price" }, `${opt.price > 0 ? "+" : "−"}${money(Math.abs(opt.price))}`) : null);
            })),
          check.errors.filter((e) => e.group === g.id).map((e) => h("p", { class: "mod-error" }, e.message))),
      ),
    );
    $("#mod-add").disabled = !check.ok;
  };
  $("#mod-add").onclick = async () => {
    const check = checkModifiers(menu, item, keys);
    if (!check.ok) return;
    closeDialog(dlg);
    await ensureOrder();
    await change((o) => O.addItem(o, item, check.modifiers, { lineId: newId(), now: now() }));
  };
  draw();
  openDialog(dlg);
}

const QUICK_NOTES = ["No ice", "No onions", "Allergy: nuts", "Gluten free", "Extra hot", "On the side", "Takeaway", "Starter"];

function editLine(lineId) {
  const o = S.current;
  const line = o.lines.find((l) => l.id === lineId);
  if (!line) return;
  const locked = O.lineLocked(o, line);
  const dlg = $("#line-dialog");
  let qty = line.qty;
  const draw = () => {
    $("#line-title").textContent = line.name;
    $("#line-qty").textContent = String(qty);
    $("#line-price").textContent = money(unitPrice(line) * qty);
  };
  $("#line-note").value = line.note;
  for (const el of [$("#line-minus"), $("#line-plus"), $("#line-note"), $("#line-remove"), $("#line-save")]) el.disabled = locked;
  $("#line-locked").hidden = !locked;
  $("#line-minus").onclick = () => { qty = Math.max(1, qty - 1); draw(); };
  $("#line-plus").onclick = () => { qty = Math.min(O.MAX_QTY, qty + 1); draw(); };
  fill($("#note-chips"), QUICK_NOTES.map((n) => h("button", { type: "button", class: "chip-btn", disabled: locked, onclick: () => {
    const cur = $("#line-note").value.trim();
    $("#line-note").value = cur ? `${cur}, ${n.toLowerCase()}` : n;
  } }, n)));
  $("#line-remove").onclick = () => { closeDialog(dlg); change((x) => O.removeLine(x, lineId, now())); };
  $("#line-save").onclick = () => {
    closeDialog(dlg);
    const note = $("#line-note").value;
    change((x) => O.setLineNote(O.changeQty(x, lineId, qty - line.qty, now()), lineId, note, now()));
  };
  draw();
  openDialog(dlg);
}

function editName() {
  const dlg = $("#name-dialog");
  $("#name-input").value = S.current?.name ?? "";
  fill($("#table-chips"), Array.from({ length: 12 }, (_, i) => `Table ${i + 1}`).concat(["Bar", "Takeaway"]).map((n) =>
    h("button", { type: "button", class: "chip-btn", onclick: () => { $("#name-input").value = n; } }, n)));
  $("#name-save").onclick = async () => {
    closeDialog(dlg);
    await ensureOrder();
    change((o) => O.setOrderName(o, $("#name-input").value, now()));
  };
  openDialog(dlg);
}

// ---------- paying ----------

async function finishPaid(order, { drawer }) {
  const { order: sentOrder, rows, tickets } = withKitchen(order);
  await save(sentOrder, [...rows, ["meta", { key: "lastReceipt", id: sentOrder.id }]]);
  S.lastReceiptId = sentOrder.id;
  await afterKitchen(tickets);
  await printReceipt(sentOrder, { openDrawer: drawer });
}

function openCash() {
  const o = S.current;
  if (!o || !o.lines.length) return;
  const dlg = $("#cash-dialog");
  const { due } = orderTotals(o);
  let tendered = 0;
  $("#cash-entry").hidden = false;
  $("#cash-foot").hidden = false;
  $("#cash-done").hidden = true;
  $("#cash-done-foot").hidden = true;
  $("#cash-due").textContent = `Due ${money(due)}`;
  const draw = () => {
    $("#cash-tendered").textContent = money(tendered);
    const take = $("#cash-take");
    take.disabled = tendered <= 0;
    take.textContent = tendered >= due ? `Take ${money(tendered)}` : tendered > 0 ? `Take ${money(tendered)} as part payment` : "Take cash";
  };
  fill($("#cash-quick"), quickTenders(due).map((p, i) => h("button", { type: "button", class: "quick-btn", onclick: () => { tendered = p; draw(); } }, i === 0 ? `Exact ${money(p)}` : money(p))));
  fill($("#cash-keypad"), ["1", "2", "3", "4", "5", "6", "7", "8", "9", "00", "0", "back"].map((k) =>
    h("button", { type: "button", class: "key", "aria-label": k === "back" ? "Delete" : k, onclick: () => { tendered = keypadPress(tendered, k); draw(); } }, k === "back" ? "⌫" : k)));
  $("#cash-take").onclick = async () => {
    let result;
    try {
      result = O.payCash(S.current, tendered, now());
    } catch (err) {
      return toast(err.message, "error");
    }
    if (result.order.status !== "paid") {
      await save(result.order);
      toast(`${money(tendered)} taken. ${money(orderTotals(result.order).due)} still to pay.`);
      closeDialog(dlg);
      return;
    }
    $("#cash-entry").hidden = true;
    $("#cash-foot").hidden = true;
    $("#cash-done").hidden = false;
    $("#cash-done-foot").hidden = false;
    $("#cash-change").textContent = money(result.change);
    $("#cash-done-note").textContent = `Order ${orderLabel(result.order.number)} paid: ${money(orderTotals(result.order).total)}. Tendered ${money(tendered)}.`;
    const paid = result.order;
    $("#cash-copy").onclick = () => printReceipt(paid, { copy: true });
    await finishPaid(paid, { drawer: settings.features.openDrawerOnCash });
  };
  $("#cash-next").onclick = () => closeDialog(dlg);
  draw();
  openDialog(dlg);
}

/**
 * The card screen. With resume (a payment that was on the terminal when the page went
 * away, kept in the local database), it follows that payment instead of starting one.
 */
function openCard(resume = null) {
  const o = S.current;
  if (!o || !o.lines.length) return;
  const dlg = $("#card-dialog");
  const due = resume ? resume.amount : orderTotals(o).due;
  const meta = table(S.db, "meta");
  let cancel = false;
  const status = $("#card-status");
  $("#card-due").textContent = money(due);
  $("#card-practice").hidden = true;
  bridge.cardStatus().then((c) => { $("#card-practice").hidden = !c.mock; }, () => {});
  $("#card-cancel").hidden = false;
  $("#card-cancel").disabled = false;
  $("#card-close").hidden = true;
  $("#card-next").hidden = true;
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
        amount: due,
        currency: settings.currency,
        reference: `${settings.tillName} ${orderLabel(o.number)}`.slice(0, 100),
        onStarted: (started) => meta.put({ key: "cardPending", order: o.id, amount: due, ...started }),
      });
  run.then(async (r) => {
    await meta.remove("cardPending");
    if (r.mock) $("#card-practice").hidden = false;
    if (!r.approved) {
      ended("declined", `${r.status === "Declined" ? "Card declined" : "No payment taken"}. The order is still open.`);
      $("#card-close").hidden = false;
      return;
    }
    const paid = O.payCard(S.current, due, r.intentId, now());
    ended("approved", `Card approved: ${money(due)}`);
    $("#card-next").hidden = false;
    await finishPaid(paid, { drawer: false });
  }).catch(async (err) => {
    // While the bridge cannot be reached, a payment that reached the terminal stays kept,
    // so its outcome is looked up again (Card or a reload) rather than the guest paying
    // twice. Once the terminal service itself has answered with a refusal, it is dropped.
    const unreachable = err instanceof bridge.BridgeError && err.status === 0;
    if (!unreachable) await meta.remove("cardPending");
    const kept = unreachable && (await meta.get("cardPending"));
    ended("declined", kept
      ? `${err.message} Tap Card again to look up the payment that is on the terminal.`
      : err instanceof CardFailure || err instanceof bridge.BridgeError ? err.message : `The card payment stopped: ${err.message}`);
    $("#card-close").hidden = false;
  });
}

/** Card: first follows up a payment of this order still on the terminal, if any. */
async function startCard() {
  const pending = S.current && (await table(S.db, "meta").get("cardPending"));
  if (pending && pending.order === S.current.id) {
    openCard({ amount: pending.amount, intentId: pending.intentId, sessionId: pending.sessionId, terminal: pending.terminal });
  } else {
    openCard();
  }
}

/** A card payment that was on the terminal when the page went away is followed up first. */
async function resumePendingCard() {
  const pending = await table(S.db, "meta").get("cardPending");
  if (!pending) return;
  const order = await S.orders.get(pending.order);
  if (!order || order.status !== "open") {
    await table(S.db, "meta").remove("cardPending");
    return;
  }
  S.current = order;
  await putAll(S.db, [["meta", { key: "current", id: order.id }]]);
  render();
  await startCard();
}

// ---------- orders list, void, new ----------

function openOrdersList() {
  const dlg = $("#orders-dialog");
  fill(
    $("#order-list"),
    S.openOrders.length
      ? S.openOrders.map((o) => {
          const t = orderTotals(o);
          return h("li", {},
            h("button", { type: "button", class: `order-pick${S.current?.id === o.id ? " current" : ""}`, onclick: async () => {
              closeDialog(dlg);
              // An order left with nothing on it is not kept.
              if (S.current && S.current.id !== o.id && !S.current.lines.length) await S.orders.remove(S.current.id);
              await putAll(S.db, [["meta", { key: "current", id: o.id }]]);
              S.current = o;
              await refreshOpenOrders();
              render();
            } },
              h("strong", {}, orderLabel(o.number)),
              h("span", {}, o.name || "No name"),
              h("span", { class: "muted" }, plural(t.items, "item")),
              h("span", { class: "amount" }, money(t.due))));
        })
      : [h("li", { class: "muted" }, "No open orders.")],
  );
  openDialog(dlg);
}

async function newOrderScreen() {
  if (!S.current) return;
  // An order with nothing on it is simply dropped; one with items stays open to come back to.
  if (!S.current.lines.length) {
    await S.orders.remove(S.current.id);
    await putAll(S.db, [["meta", { key: "current", id: null }]]);
    S.current = null;
    await refreshOpenOrders();
    render();
    return;
  }
  await putAll(S.db, [["meta", { key: "current", id: null }]]);
  toast(`Order ${orderLabel(S.current.number)} is held under Open orders`);
  S.current = null;
  render();
}

function openVoid() {
  const dlg = $("#void-dialog");
  let reason = "Entered by mistake";
  const draw = () =>
    fill($("#void-reasons"), ["Entered by mistake", "Guest left", "Changed order", "Staff drink"].map((r) =>
      h("button", { type: "button", class: `chip-btn${r === reason ? " on" : ""}`, onclick: () => { reason = r; draw(); } }, r)));
  $("#void-confirm").onclick = async () => {
    closeDialog(dlg);
    const order = S.current;
    let voided;
    try {
      voided = O.voidOrder(order, reason, now());
    } catch (err) {
      return toast(err.message, "error");
    }
    // Whatever of it is still on the kitchen display comes off, so nobody cooks it.
    const tickets = (await table(S.db, "tickets").all()).filter((t) => t.order === order.id && t.status === "open");
    await save(voided, tickets.map((t) => ["tickets", { ...t, status: "void", bumpedAt: now() }]));
    if (tickets.length) announce("tickets");
    toast(tickets.length ? "Order voided and taken off the kitchen display" : "Order voided");
  };
  draw();
  openDialog(dlg);
}

// ---------- manager: reports, drawer, reprint, problems ----------

function showReport(kind) {
  const dlg = $("#report-dialog");
  const categories = menu.categories;
  const run = async () => {
    const orders = await S.orders.all();
    const report = summarize(orders, S.session, { kind, now: now(), till: settings.tillName, categories });
    const slip = reportSlip(report, settings, { preview: kind === "Z" });
    $("#report-title").textContent = kind === "Z" ? `Z report ${S.session.number}` : "X report";
    fill($("#report-paper"), layoutRows(slip).map((r) => h("span", { class: `paper-row${r.bold ? " b" : ""} size-${r.size}` }, r.text)));
    const blockers = kind === "Z" ? zBlockers(orders, S.session) : [];
    const warn = $("#report-warning");
    warn.hidden = blockers.length === 0;
    warn.textContent = blockers.length ? `Settle or void the ${blockers.length === 1 ? "open order" : `${blockers.length} open orders`} (${blockers.map((o) => orderLabel(o.number)).join(", ")}) before closing the session.` : "";
    $("#report-print").hidden = kind === "Z";
    $("#report-close-session").hidden = kind !== "Z";
    $("#report-close-session").disabled = blockers.length > 0;
    $("#report-print").onclick = () => queue("print", { target: "receipt", layout: slip }, "X report");
    $("#report-close-session").onclick = async () => {
      const fresh = summarize(await S.orders.all(), S.session, { kind: "Z", now: now(), till: settings.tillName, categories });
      if (zBlockers(await S.orders.all(), S.session).length) return run();
      const next = nextSession(S.session, now(), settings.cashFloat);
      await putAll(S.db, [
        ["reports", { id: `Z${S.session.number}`, ...fresh }],
        ["meta", { key: "session", ...next }],
        ["meta", { key: "counter", session: next.number, next: 1 }],
      ]);
      S.session = next;
      S.counter = 1;
      closeDialog(dlg);
      await queue("print", { target: "receipt", layout: reportSlip(fresh, settings) }, `Z report ${fresh.session}`);
      toast(`Session ${fresh.session} closed. Session ${next.number} started with a float of ${money(next.float)}.`);
      renderSessionLabel();
    };
  };
  closeDialog($("#manager-dialog"));
  run().then(() => openDialog(dlg));
}

function renderSessionLabel() {
  $("#session-label").textContent = `Session ${S.session.number} since ${new Date(S.session.openedAt).toLocaleString("en-GB", { dateStyle: "short", timeStyle: "short" })}`;
}

function showProblems() {
  const notes = [...(settingsNote ? [settingsNote] : []), ...allProblems];
  fill($("#problem-list"), notes.length ? notes.map((p) => h("li", {}, p)) : [h("li", { class: "muted" }, "Every setting in config.js was read.")]);
  $("#problems-summary").textContent = allProblems.length ? `${allProblems.length} need a look` : settingsNote ? "Last known settings" : "All settings read";
  closeDialog($("#manager-dialog"));
  openDialog($("#problems-dialog"));
}

// Settled orders are kept for two closed sessions (for reprints and checks), then dropped,
// so the local database does not grow for ever. Their totals live on in the Z reports.
const SESSIONS_KEPT = 2;

async function pruneOldOrders() {
  for (const o of await S.orders.all()) {
    if (o.status !== "open" && o.session < S.session.number - SESSIONS_KEPT) await S.orders.remove(o.id);
  }
}

// ---------- health ----------

async function pollHealth() {
  const wasUp = Boolean(S.health);
  try {
    S.health = await bridge.health();
  } catch {
    S.health = null;
  }
  renderStatus();
  // The bridge is back after a restart: send what waited at once.
  if (S.health && !wasUp) S.outbox.flush({ force: true });
}

// ---------- start ----------

function wire() {
  document.addEventListener("click", (e) => {
    const close = e.target.closest("[data-close]");
    if (close) closeDialog(close.closest("dialog"));
  });
  $("#order-name-btn").onclick = editName;
  $("#new-order-btn").onclick = newOrderScreen;
  $("#sc-toggle").onclick = () => S.current && change((o) => O.setServiceCharge(o, !o.serviceCharge, now()));
  $("#send-btn").onclick = sendToKitchen;
  $("#bill-btn").onclick = () => S.current && printReceipt(S.current);
  $("#void-btn").onclick = openVoid;
  $("#cash-btn").onclick = openCash;
  $("#card-btn").onclick = startCard;
  $("#orders-btn").onclick = openOrdersList;
  $("#manager-btn").onclick = () => { renderSessionLabel(); openDialog($("#manager-dialog")); };
  $("#x-btn").onclick = () => showReport("X");
  $("#z-btn").onclick = () => showReport("Z");
  $("#drawer-btn").onclick = () => { closeDialog($("#manager-dialog")); queue("drawer", {}, "Cash drawer"); };
  $("#reprint-btn").onclick = async () => {
    const id = S.lastReceiptId;
    const order = id ? await S.orders.get(id) : null;
    if (!order) return toast("No paid order to reprint yet");
    closeDialog($("#manager-dialog"));
    printReceipt(order, { copy: true });
  };
  const queueOpen = () => { closeDialog($("#manager-dialog")); openDialog($("#queue-dialog")); };
  $("#queue-btn").onclick = queueOpen;
  $("#queue-chip").onclick = queueOpen;
  $("#queue-retry").onclick = () => S.outbox.flush({ force: true });
  $("#printer-test-btn").onclick = async () => {
    closeDialog($("#manager-dialog"));
    for (const [target, name] of [["receipt", "Receipt printer"], ["kitchen", "Kitchen printer"]]) {
      try {
        await bridge.printTest(target);
        toast(`${name}: test page sent`);
      } catch (err) {
        toast(`${name}: ${err.message}`, "error");
      }
    }
  };
  $("#problems-btn").onclick = showProblems;
  $("#problems-chip").onclick = showProblems;
  $("#settings-chip").onclick = showProblems;
  $("#bridge-chip").onclick = () => {
    const hl = S.health;
    toast(hl ? `Print bridge ${hl.version}: ${plural(hl.printed, "print")} since it started.${hl.lastError ? ` Last problem: ${hl.lastError}` : ""}` : "The print bridge is not answering. It restarts by itself; orders are kept on this till.", hl ? "info" : "warn");
  };
  $("#kds-link").hidden = !settings.features.kitchenDisplay;
  $("#update-btn").hidden = !settings.features.softwareUpdates;
  $("#update-btn").onclick = () => { closeDialog($("#manager-dialog")); updates.open(); };
}

let updates;

async function start() {
  $("#venue-name").textContent = settings.venueName;
  $("#till-name").textContent = settings.tillName;
  document.title = `${settings.tillName} · Brightledge EPOS`;
  clock($("#clock"));
  wire();
  updates = mountUpdateScreen($("#update-dialog"), { bridge, toast });

  S.db = await openDb();
  S.orders = table(S.db, "orders");
  const meta = table(S.db, "meta");
  const stored = await meta.get("session");
  if (stored) {
    const { key: _k, ...session } = stored;
    S.session = session;
  } else {
    S.session = firstSession(now(), settings.cashFloat);
    await meta.put({ key: "session", ...S.session });
  }
  await pruneOldOrders();
  const counter = await meta.get("counter");
  S.counter = counter && counter.session === S.session.number ? counter.next : 1;
  const cur = await meta.get("current");
  if (cur?.id) {
    const order = await S.orders.get(cur.id);
    if (order?.status === "open") S.current = order;
  }
  S.lastReceiptId = (await meta.get("lastReceipt"))?.id ?? null;
  await refreshOpenOrders();

  S.outbox = new Outbox({ store: table(S.db, "outbox"), send: sendJob, newId });
  S.outbox.onChange(renderQueue);
  renderQueue(await S.outbox.jobs());
  render();
  document.body.classList.add("ready");

  await pollHealth();
  setInterval(pollHealth, 5000);
  scheduleFlush();
  S.outbox.flush({ force: true });
  await resumePendingCard();
  if (location.hash === "#update") updates.open();
  registerServiceWorker();
}

start().catch((err) => {
  document.body.classList.add("failed");
  toast(`The till could not start: ${err.message}`, "error");
});
