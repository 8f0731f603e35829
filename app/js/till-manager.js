// The manager's side of the till page: X and Z reports (with the cash counted at a Z),
// opening the drawer without a sale, paid orders with their refunds and reprints, and the
// screen for the venue's menu, staff and tables. Each action that needs a manager asks
// for one, and the approval is kept with what was done.

import { S, settings, settingsNote, money, now, queue, printReceipt, approve, managerPin, useVenue, putAll, newId, render, allProblems } from "./till-state.js";
import { summarize, nextSession, zBlockers } from "./reports.js";
import { reportSlip } from "./report-slip.js";
import { refundSlip, layoutRows, orderLabel } from "./receipt.js";
import { refundFor, withRefund, refundable } from "./refunds.js";
import { orderTotals } from "./totals.js";
import { refundToCard } from "./card-flow.js";
import * as bridge from "./bridge-client.js";
import { h, fill, $, toast, openDialog, closeDialog } from "./dom.js";
import { askReason } from "./screens/reason.js";
import { askAmount } from "./screens/amount.js";
import { askRefund } from "./screens/refund-screen.js";
import { venueEditor } from "./screens/venue-editor.js";

// ---------- X and Z ----------

async function reportOf(kind, counted = null) {
  const [orders, events] = await Promise.all([S.orders.all(), S.events.all()]);
  return { orders, report: summarize(orders, S.session, { kind, now: now(), till: settings.tillName, categories: S.menu.categories, events, counted }) };
}

export async function showReport(kind) {
  closeDialog($("#manager-dialog"));
  let counted = null;
  let approval = null;
  if (kind === "Z") {
    approval = await approve("zReport", `Close session ${S.session.number} with a Z report`);
    if (!approval) return;
    counted = await askAmount({ title: "Count the cash", intro: "Count the cash in the drawer, float included, and enter it.", confirm: "Counted", money });
    if (counted === null) return;
  }
  const dlg = $("#report-dialog");
  const { orders, report } = await reportOf(kind, counted);
  const slip = reportSlip(report, settings);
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
    const fresh = await reportOf("Z", counted);
    if (zBlockers(fresh.orders, S.session).length) return showReport("Z");
    const closed = fresh.report;
    const next = nextSession(S.session, now(), settings.cashFloat);
    await putAll(S.db, [
      ["reports", { id: `Z${S.session.number}`, ...closed, approval }],
      ["meta", { key: "session", ...next }],
      ["meta", { key: "counter", session: next.number, next: 1 }],
    ]);
    S.session = next;
    S.counter = 1;
    closeDialog(dlg);
    await queue("print", { target: "receipt", layout: reportSlip(closed, settings, { closed: true }) }, `Z report ${closed.session}`);
    toast(`Session ${closed.session} closed. Session ${next.number} started with a float of ${money(next.float)}.`);
  };
  openDialog(dlg);
}

// ---------- the drawer without a sale ----------

export async function noSale() {
  closeDialog($("#manager-dialog"));
  const approval = await approve("noSale");
  if (!approval) return;
  const reason = await askReason({ title: "Open the cash drawer", intro: "No sale: the opening is counted on the X and Z reports.", reasons: ["Change for a guest", "Float check", "Cash lift"], confirm: "Open the drawer", danger: false });
  if (reason === null) return;
  await S.events.put({ id: newId(), kind: "no-sale", session: S.session.number, reason, ...approval });
  await queue("drawer", {}, "Cash drawer");
}

// ---------- paid orders, refunds, reprints ----------

async function refund(order) {
  const choice = await askRefund({ order, money });
  if (!choice) return;
  const approval = await approve("refund", `Refund ${money(choice.amount)} on order ${orderLabel(order.number)}`);
  if (!approval) return;
  const id = newId();
  const record = { id, kind: "refund", session: S.session.number, order: order.id, orderNumber: order.number, ...refundFor(order, choice.selection), method: choice.method, reference: choice.reference, reason: choice.reason, ...approval };
  let refunded;
  try {
    refunded = withRefund(order, record);
    if (record.method === "card") {
      const r = await refundToCard({ card: bridge.card, reference: record.reference, amount: record.amount, reason: record.reason, key: id });
      record.refundId = r.refundId;
      refunded = withRefund(order, record);
    }
  } catch (err) {
    return toast(`No refund was made: ${err.message}`, "error");
  }
  await putAll(S.db, [["orders", refunded], ["events", record]]);
  await queue("print", { target: "receipt", layout: refundSlip(record, refunded, settings, { openDrawer: record.method === "cash" }) }, `Refund ${orderLabel(order.number)}`);
  toast(`${money(record.amount)} refunded ${record.method === "card" ? "to the card" : "in cash"}`);
  openPaidOrders();
}

export async function openPaidOrders() {
  closeDialog($("#manager-dialog"));
  const dlg = $("#paid-dialog");
  const paid = (await S.orders.all()).filter((o) => o.status === "paid" && o.till === settings.tillName).sort((a, b) => (b.paidAt ?? "").localeCompare(a.paidAt ?? ""));
  fill($("#paid-list"), paid.length
    ? paid.map((o) => {
        const t = orderTotals(o);
        const left = refundable(o).amount;
        return h("li", { class: "paid-row" },
          h("div", { class: "paid-main" },
            h("strong", {}, orderLabel(o.number)),
            h("span", {}, o.name || "No name"),
            h("span", { class: "muted" }, o.staff?.name ?? ""),
            h("span", { class: "amount" }, money(t.total)),
            t.refunded ? h("span", { class: "refunded" }, `${money(t.refunded)} refunded`) : null),
          h("div", { class: "paid-actions" },
            h("button", { type: "button", class: "btn btn-quiet", onclick: () => printReceipt(o, { copy: true }) }, "Reprint"),
            h("button", { type: "button", class: "btn btn-danger-soft", disabled: left === 0, onclick: () => { closeDialog(dlg); refund(o); } }, "Refund")));
      })
    : [h("li", { class: "muted" }, "No paid orders on this till yet.")]);
  openDialog(dlg);
}

// ---------- the venue's menu, staff and tables ----------

let editor;

async function saveVenue(venue) {
  const pin = await managerPin("Save the changes to the menu, staff and tables");
  if (!pin) return { ok: false, message: "Not saved: a manager's PIN is needed." };
  try {
    const { savedAt } = await S.source.save(venue, { staffId: pin.manager.id, pin: pin.pin });
    await useVenue(venue);
    render();
    return { ok: true, savedAt };
  } catch (err) {
    return { ok: false, message: err.message };
  }
}

export async function openVenueEditor() {
  closeDialog($("#manager-dialog"));
  if (!(await approve("editVenue"))) return;
  editor ??= venueEditor({ venue: () => S.venue, save: saveVenue, money, source: S.source.label, toast });
  editor.open();
}

// ---------- problems ----------

export function showProblems() {
  const list = allProblems();
  const notes = [...(settingsNote ? [settingsNote] : []), ...list];
  fill($("#problem-list"), notes.length ? notes.map((p) => h("li", {}, p)) : [h("li", { class: "muted" }, "Every setting and the venue's data were read.")]);
  $("#problems-summary").textContent = list.length ? `${list.length} need a look` : settingsNote ? "Last known settings" : "All settings read";
  closeDialog($("#manager-dialog"));
  openDialog($("#problems-dialog"));
}

