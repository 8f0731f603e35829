// What the till page's screens share: the venue's settings and data, the signed-in member
// of staff, the order on screen, and the few operations every screen uses: saving an
// order (to the local database before the screen shows it), sending jobs to the print
// bridge through the outbox, kitchen tickets, and manager approvals.

import { readSettings } from "./settings.js";
import { lastKnownNote, venueConfig } from "./config-store.js";
import { buildMenu } from "./menu.js";
import * as O from "./order.js";
import { formatMoney } from "./money.js";
import { ticketsFor } from "./kitchen.js";
import { receiptFor, kitchenSlip, orderLabel } from "./receipt.js";
import { RefusedJob } from "./outbox.js";
import { partsOf } from "./split.js";
import * as bridge from "./bridge-client.js";
import { putAll, announce, newId, table } from "./db.js";
import { toast } from "./dom.js";
import { needsApproval, approvalRecord, MANAGER_ACTIONS, isManager } from "./staff.js";

// With the print bridge not answering, the venue's last settings (and a note that says so).
const config = venueConfig(globalThis.BL_EPOS_CONFIG);
export const { settings, problems: settingsProblems } = readSettings(config.raw);
export const settingsNote = config.lastKnown ? lastKnownNote(config.lastKnown, settings.locale) : null;
export const money = (p) => formatMoney(p, settings.currency, settings.locale);
export const plural = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
export const now = () => new Date().toISOString();

export const S = {
  db: null,
  orders: null,
  meta: null,
  events: null,
  session: null,
  counter: 1,
  current: null, // the open order on screen
  openOrders: [],
  category: null,
  health: null,
  outbox: null,
  lastReceiptId: null,
  source: null,
  venue: null,
  menu: null,
  stations: settings.kitchenStations,
  venueWarning: "",
  staff: null, // who is signed in
  part: null, // the part of a split bill being paid
  lastLineId: null, // the line to bring into view
  approvals: null,
};

let renderFn = () => {};
export const onRender = (fn) => { renderFn = fn; };
export const render = () => renderFn();

export const allProblems = () => [...settingsProblems, ...(S.venueWarning ? [S.venueWarning] : []), ...(S.menu?.problems ?? [])];

/** Puts a venue's data in use: its menu, stations and tables; the kitchen display hears of the stations. */
export async function useVenue(venue, warning = "") {
  S.venue = venue;
  S.venueWarning = warning;
  S.stations = venue.stations;
  S.menu = buildMenu(venue, venue.stations);
  if (!S.menu.categories.some((c) => c.id === S.category)) S.category = S.menu.categories[0]?.id ?? null;
  await S.meta.put({ key: "stations", stations: venue.stations, venueName: venue.name });
  announce("stations");
}

// ---------- saving ----------

/** Saves the order on screen (and anything that must change with it) in one transaction. */
export async function save(order, extra = []) {
  await putAll(S.db, [
    ["orders", order],
    ["meta", { key: "current", id: order.status === "open" ? order.id : null }],
    ...extra,
  ]);
  S.current = order.status === "open" ? order : null;
  if (S.part && !(S.current?.split?.parts ?? []).some((p) => p.id === S.part)) S.part = null;
  await refreshOpenOrders();
  announce("orders");
  render();
}

export async function change(fn) {
  try {
    await save(fn(S.current));
    return true;
  } catch (err) {
    toast(err.message, "error");
    return false;
  }
}

export async function ensureOrder(table = null) {
  if (S.current) return S.current;
  const order = O.newOrder({
    id: newId(),
    number: S.counter,
    till: settings.tillName,
    session: S.session.number,
    now: now(),
    serviceChargePercent: settings.serviceCharge.percent,
    staff: S.staff,
    table,
  });
  S.counter += 1;
  await save(order, [["meta", { key: "counter", session: S.session.number, next: S.counter }]]);
  return order;
}

export async function refreshOpenOrders() {
  const all = await S.orders.all();
  S.openOrders = all.filter((o) => o.status === "open" && o.till === settings.tillName).sort((a, b) => a.number - b.number);
}

export const by = () => S.staff?.id ?? null;

// ---------- bridge jobs ----------

export async function sendJob(job) {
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
export async function queue(kind, payload, label) {
  const job = await S.outbox.enqueue(kind, payload, label);
  S.outbox.flush({ printer: job.printer }).then(async () => {
    if ((await S.outbox.jobs()).some((j) => j.id === job.id)) toast(`${label}: waiting for the printer`, "warn");
  });
}

export const printReceipt = (order, opts = {}) =>
  queue("print", { target: "receipt", layout: receiptFor(order, settings, { now: now(), parts: partsOf(order), ...opts }) }, `Receipt ${orderLabel(order.number)}${opts.copy ? " (copy)" : ""}`);

// ---------- kitchen ----------

export const stationName = (id) => S.stations.find((s) => s.id === id)?.name ?? id;

/**
 * Marks lines of the order as sent and makes their tickets: plan is { lines, away } from
 * courses.js, or null for every line not yet sent. Gives the order, the tickets, and the
 * rows to save with the order (for the kitchen display, when in use).
 */
export function withKitchen(order, plan = null, { away = "" } = {}) {
  const { order: sentOrder, sent } = O.markSent(order, now(), plan ?? {});
  if (!sent.length) return { order: sentOrder, rows: [], tickets: [] };
  const tickets = ticketsFor(sentOrder, sent, S.stations, { now: now(), idFor: () => newId(), away, courseNames: S.venue.settings.courseNames });
  return { order: sentOrder, rows: kitchenRows(tickets), tickets };
}

/** Void tickets for lines taken off an order after they were sent. */
export function voidTickets(order, lines, reason) {
  const tickets = ticketsFor(order, lines, S.stations, { now: now(), idFor: () => newId(), kind: "void", reason, courseNames: S.venue.settings.courseNames });
  return { rows: kitchenRows(tickets), tickets };
}

const kitchenRows = (tickets) => (settings.features.kitchenDisplay ? tickets.map((t) => ["tickets", t]) : []);

/** After the tickets are saved: tells the kitchen display, and prints on station printers. */
export async function afterKitchen(tickets) {
  if (!tickets.length) return;
  if (settings.features.kitchenDisplay) announce("tickets");
  const printers = S.stations.filter((s) => settings.features.kitchenPrinter || s.printer);
  for (const t of tickets) {
    const st = printers.find((s) => s.id === t.station);
    if (st) await queue("print", { target: "kitchen", layout: kitchenSlip(t, st.name, settings.paperWidth) }, `${st.name} ${t.kind === "void" ? "void " : ""}ticket ${orderLabel(t.orderNumber)}`);
  }
}

// ---------- approvals ----------

const managers = () => S.venue.staff.filter(isManager);

/**
 * The approval record for an action that needs a manager: at once for a manager signed
 * in, otherwise once a manager has entered their PIN. Null when nobody approved.
 */
export async function approve(action, what = MANAGER_ACTIONS[action]) {
  if (!needsApproval(S.staff, action)) return approvalRecord(S.staff, S.staff, now());
  const r = await S.approvals.ask({ what, managers: managers() });
  return r ? approvalRecord(S.staff, r.manager, now()) : null;
}

/** A manager's PIN for a save the bridge checks itself: always asked, even of a manager signed in. */
export function managerPin(what) {
  return S.approvals.ask({ what, managers: managers() });
}

export { table, newId, announce, putAll };
