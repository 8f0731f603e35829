// Receipt layout. The till describes a slip as a list of simple lines, in the layout
// that the print bridge's POST /api/print takes: "text" lines (with an alignment, bold
// and a size), "pair" lines (left text and right-aligned text), "rule" and "feed". The
// bridge turns that into printer bytes; layoutRows below lays it out into the same
// fixed-width rows for the screen, so what staff preview is what the printer gets.

import { formatMoney, formatPlain } from "./money.js";
import { orderTotals, lineTotal } from "./totals.js";
import { discountLabel } from "./discounts.js";

/** Amounts on paper as on screen: the settings' currency and locale. */
export const moneyIn = (settings) => (pence) => formatMoney(pence, settings.currency, settings.locale);

export function stamp(iso) {
  const d = new Date(iso);
  const p = (n) => String(n).padStart(2, "0");
  return `${p(d.getDate())}/${p(d.getMonth() + 1)}/${d.getFullYear()} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

export const orderLabel = (n) => `#${String(n).padStart(4, "0")}`;

const cols = (s) => [...s].length;

/** Word wrap as the bridge does it: words longer than the line are cut. */
export function wrap(text, width) {
  const words = String(text).split(/\s+/).filter(Boolean);
  const out = [];
  let cur = "";
  for (let w of words) {
    while (cols(w) > width) {
      if (cur) { out.push(cur); cur = ""; }
      out.push([...w].slice(0, width).join(""));
      w = [...w].slice(width).join("");
    }
    if (!w) continue;
    if (!cur) cur = w;
    else if (cols(cur) + 1 + cols(w) <= width) cur += ` ${w}`;
    else { out.push(cur); cur = w; }
  }
  if (cur || out.length === 0) out.push(cur);
  return out;
}

const doubleWidth = (size) => size === "wide" || size === "large";

/**
 * The rows of a slip as printed: { text, bold, size }, where text fills the line. A
 * double-width row holds half as many characters.
 */
export function layoutRows(doc) {
  const out = [];
  for (const l of doc.lines) {
    const size = l.size ?? "normal";
    const w = doubleWidth(size) ? Math.floor(doc.width / 2) : doc.width;
    const row = (text) => out.push({ text, bold: l.bold === true, size });
    if (l.type === "rule") row((l.char ?? "-").repeat(doc.width));
    else if (l.type === "feed") for (let i = 0; i < (l.lines ?? 1); i++) row(" ".repeat(w));
    else if (l.type === "pair") {
      const right = String(l.right ?? "");
      const rows = wrap(l.left ?? "", w);
      const last = rows[rows.length - 1];
      if (cols(last) + 1 + cols(right) <= w || last === "") rows[rows.length - 1] = last + " ".repeat(w - cols(last) - cols(right)) + right;
      else rows.push(" ".repeat(w - cols(right)) + right);
      for (const r of rows) row(r.padEnd(w));
    } else {
      for (const part of wrap(l.text ?? "", w)) {
        const pad = w - cols(part);
        if (l.align === "center") row(" ".repeat(Math.floor(pad / 2)) + part + " ".repeat(Math.ceil(pad / 2)));
        else if (l.align === "right") row(" ".repeat(pad) + part);
        else row(part + " ".repeat(pad));
      }
    }
  }
  return out;
}

/** The slip as plain text rows. */
export const layoutText = (doc) => layoutRows(doc).map((r) => r.text);

export const text = (t, opts = {}) => ({ type: "text", text: t, ...opts });
export const pair = (left, right, opts = {}) => ({ type: "pair", left, right, ...opts });
export const rule = () => ({ type: "rule" });
export const feed = (lines = 1) => ({ type: "feed", lines });

/** A heading line that is printed large when it fits at double width. */
export function heading(t, width) {
  return text(t, { align: "center", bold: true, size: cols(t) <= Math.floor(width / 2) ? "large" : "tall" });
}

export function headerLines(settings) {
  const header = settings.receipt.header.length ? settings.receipt.header : [settings.venueName];
  return header.map((t, i) => (i === 0 ? heading(t, settings.paperWidth) : text(t, { align: "center" })));
}

const signed = (pence, locale) => (pence > 0 ? "+" : "") + formatPlain(pence, locale);

/**
 * The guest's receipt for an order: paid, or a bill to check before paying.
 * A layout for the bridge: { width, lines, cut, openDrawer }.
 */
export function receiptFor(order, settings, { now, copy = false, openDrawer = false, parts = [] } = {}) {
  const money = moneyIn(settings);
  const t = orderTotals(order);
  const lines = [...headerLines(settings), feed()];
  lines.push(pair(`Order ${orderLabel(order.number)}`, settings.tillName));
  lines.push(pair(stamp(order.paidAt ?? now ?? order.updatedAt), order.name ?? ""));
  if (order.staff?.name) lines.push(text(`Served by ${order.staff.name}`));
  if (copy) lines.push(text("COPY", { align: "center", bold: true }));
  if (order.status === "open") lines.push(text("BILL - NOT PAID", { align: "center", bold: true }));
  if (order.status === "void") lines.push(text("VOID", { align: "center", bold: true }));
  lines.push(rule());
  const own = new Map(t.lines.map((l) => [l.id, l.lineDiscount]));
  for (const l of order.lines) {
    if (l.removed) continue;
    lines.push(pair(`${l.qty} x ${l.name}`, money(lineTotal(l))));
    // The printer drops leading blanks when it wraps, so sub-lines carry a mark instead.
    for (const m of l.modifiers) lines.push(pair(`· ${m.name}`, m.price ? signed(m.price, settings.locale) : ""));
    if (l.note) lines.push(text(`· Note: ${l.note}`));
    if (l.discount) lines.push(pair(`· ${discountLabel(l.discount, money)}: ${l.discount.reason}`, signed(-own.get(l.id), settings.locale)));
  }
  lines.push(rule());
  if (order.discount) lines.push(pair(`Discount: ${order.discount.reason}`, signed(-t.orderDiscount, settings.locale)));
  lines.push(pair("Subtotal", money(t.subtotal)));
  if (t.serviceCharge) lines.push(pair(`${settings.serviceCharge.label} ${t.serviceChargePercent}%`, money(t.serviceCharge)));
  lines.push(pair("TOTAL", money(t.total), { bold: true, size: "tall" }));
  for (const v of t.vat) lines.push(pair(`VAT ${v.rate}% of ${money(v.gross)}`, money(v.vat)));
  if (order.payments.length) lines.push(feed());
  const partLabel = (p) => (p.part ? ` (${parts.find((x) => x.id === p.part)?.label ?? p.part})` : "");
  for (const p of order.payments) {
    if (p.method === "cash") {
      lines.push(pair(`Cash tendered${partLabel(p)}`, money(p.tendered)));
      lines.push(pair("Change", money(p.change ?? 0), { bold: true }));
    } else {
      // The terminal's reference is kept for refunds; the guest has the terminal's own slip.
      lines.push(pair(`Card${partLabel(p)}`, money(p.amount)));
      if (p.tip) lines.push(pair("· Tip", money(p.tip)));
    }
  }
  for (const r of order.refunds ?? []) lines.push(pair(`Refunded ${r.method === "card" ? "to card" : "in cash"}`, signed(-r.amount, settings.locale)));
  if (order.status === "open" && t.paid) lines.push(pair("Still to pay", money(t.due), { bold: true }));
  if (settings.receipt.footer.length) {
    lines.push(rule());
    for (const f of settings.receipt.footer) lines.push(text(f, { align: "center" }));
  }
  return { width: settings.paperWidth, lines, cut: true, openDrawer };
}

/** The guest's slip for a refund: what was refunded, how, and who approved it. */
export function refundSlip(refund, order, settings, { openDrawer = false } = {}) {
  const money = moneyIn(settings);
  const lines = [...headerLines(settings), feed(), text("REFUND", { align: "center", bold: true, size: "large" })];
  lines.push(pair(`Order ${orderLabel(order.number)}`, settings.tillName));
  lines.push(pair(stamp(refund.at), order.name ?? ""));
  lines.push(rule());
  for (const l of refund.lines) lines.push(pair(`${l.qty} x ${l.name}`, signed(-l.amount, settings.locale)));
  lines.push(rule());
  lines.push(pair("REFUNDED", money(refund.amount), { bold: true, size: "tall" }));
  for (const v of refund.vat ?? []) lines.push(pair(`VAT ${v.rate}% of ${money(v.gross)}`, money(v.vat)));
  lines.push(pair(refund.method === "card" ? "Back to the card" : "Cash given back", money(refund.amount)));
  lines.push(text(`Reason: ${refund.reason}`));
  lines.push(text(`By ${refund.byName}, approved by ${refund.approvedByName}`));
  return { width: settings.paperWidth, lines, cut: true, openDrawer };
}

/** A kitchen ticket for a station printer; a void ticket says plainly what is off. */
export function kitchenSlip(ticket, stationName, width) {
  const lines = [heading(stationName.toUpperCase(), width)];
  if (ticket.kind === "void") lines.push(heading("VOID - DO NOT MAKE", width));
  if (ticket.away) lines.push(heading(`AWAY: ${ticket.away.toUpperCase()}`, width));
  lines.push(pair(`Order ${orderLabel(ticket.orderNumber)}`, stamp(ticket.createdAt), { bold: true }));
  if (ticket.orderName) lines.push(text(ticket.orderName, { bold: true }));
  lines.push(rule());
  let course = null;
  for (const l of ticket.lines) {
    if (l.course && l.course !== course) lines.push(text(`-- ${l.course} --`, { align: "center" }));
    course = l.course;
    lines.push(text(`${l.qty} x ${l.name}${l.seat ? ` (seat ${l.seat})` : ""}`, { bold: true, size: "tall" }));
    for (const m of l.modifiers) lines.push(text(`· ${m}`));
    if (l.note) lines.push(text(`· NOTE: ${l.note}`, { bold: true }));
  }
  if (ticket.kind === "void" && ticket.reason) lines.push(text(`Reason: ${ticket.reason}`));
  lines.push(rule());
  return { width, lines, cut: true };
}
