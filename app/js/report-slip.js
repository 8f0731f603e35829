// The X and Z report as printed, and, through layoutRows, as shown on the screen: the
// same rows both ways, so what a manager checks on screen is what the paper says.

import { formatPlain } from "./money.js";
import { moneyIn, stamp, orderLabel, text, pair, rule, feed, heading } from "./receipt.js";
import { discountLabel } from "./discounts.js";

const minusIn = (locale) => (pence) => (pence ? `-${formatPlain(pence, locale)}` : formatPlain(0, locale));
const time = (iso) => stamp(iso).slice(-5);
const approved = (x) => (x.approvedByName && x.approvedByName !== x.byName ? `${x.byName}, approved by ${x.approvedByName}` : x.byName);

/**
 * The report's layout. closed: the session has been closed by this Z report (a Z shown
 * before closing says what closing will do instead).
 */
export function reportSlip(r, settings, { closed = false } = {}) {
  const money = moneyIn(settings);
  const minus = minusIn(settings.locale);
  const plain = (pence) => formatPlain(pence, settings.locale);
  const title = r.kind === "Z" ? `Z REPORT ${r.session}` : "X REPORT";
  const lines = [
    text(settings.venueName, { align: "center", bold: true }),
    heading(title, settings.paperWidth),
    ...(r.kind === "X" ? [text(`Session ${r.session} so far - nothing reset`, { align: "center" })] : []),
    ...(r.kind === "Z" && !closed ? [text("Preview - session still open", { align: "center" })] : []),
    pair("Till", r.till),
    pair("From", stamp(r.openedAt)),
    pair("To", stamp(r.at)),
    rule(),
    pair("Orders paid", String(r.orders)),
    pair("Items sold", String(r.items)),
    pair("Sales before discounts", money(r.gross)),
    pair(`Discounts (${r.discounts.count})`, minus(r.discounts.amount)),
    pair("Sales", money(r.sales)),
    pair(settings.serviceCharge.label, money(r.serviceCharge)),
    pair("TOTAL TAKINGS", money(r.total), { bold: true }),
    pair(`Refunds (${r.refunds.count})`, minus(r.refunds.amount)),
    pair("NET TAKINGS", money(r.netTakings), { bold: true }),
    pair("Tips on cards", money(r.tips)),
    pair("Average order", money(r.averageOrder)),
    rule(),
    text("VAT by rate", { bold: true }),
  ];
  if (!r.vat.length) lines.push(text("No sales"));
  for (const v of r.vat) {
    lines.push(pair(`${v.rate}% gross`, money(v.gross)));
    lines.push(pair(`· net`, money(v.net)));
    lines.push(pair(`· VAT`, money(v.vat)));
  }
  for (const v of r.refunds.vat) lines.push(pair(`Refunded at ${v.rate}% (VAT ${plain(v.vat)})`, minus(v.gross)));
  lines.push(
    rule(),
    text("Payments", { bold: true }),
    pair(`Cash (${r.cash.count})`, money(r.cash.amount)),
    pair("· Tendered", money(r.cash.tendered)),
    pair("· Change given", money(r.cash.change)),
    pair(`Card (${r.card.count})`, money(r.card.amount)),
    pair("· Tips", money(r.card.tips)),
    pair("Refunded in cash", minus(r.cash.refunded)),
    pair("Refunded to cards", minus(r.card.refunded)),
    rule(),
    pair("Cash float", money(r.float)),
    pair("Cash expected in drawer", money(r.expectedCash), { bold: true }),
  );
  if (r.counted !== null) {
    lines.push(pair("Cash counted", money(r.counted), { bold: true }));
    lines.push(pair(r.difference === 0 ? "Difference" : r.difference > 0 ? "Over by" : "Short by", plain(Math.abs(r.difference)), { bold: true }));
  }
  lines.push(rule(), text("By staff", { bold: true }));
  if (!r.staff.length) lines.push(text("No sales"));
  for (const s of r.staff) {
    lines.push(pair(`${s.name} (${s.orders} ${s.orders === 1 ? "order" : "orders"})`, money(s.sales)));
    if (s.tips) lines.push(pair("· Tips", money(s.tips)));
  }
  if (r.categories.length) {
    lines.push(rule(), text("By category", { bold: true }));
    for (const c of r.categories) lines.push(pair(`${c.name} (${c.qty})`, money(c.amount)));
  }
  lines.push(rule(), pair(`Discounts (${r.discounts.count})`, minus(r.discounts.amount), { bold: true }));
  for (const d of r.discounts.list) {
    lines.push(pair(`${orderLabel(d.order)} ${d.what}: ${discountLabel(d.discount, money)}`, minus(d.amount)));
    lines.push(text(`· ${d.reason} - ${approved(d)}`));
  }
  lines.push(pair(`Voids (${r.voids.count})`, minus(r.voids.amount), { bold: true }));
  for (const v of r.voids.list) {
    lines.push(pair(`${orderLabel(v.order)} ${v.qty ? `${v.qty} x ` : ""}${v.what}`, minus(v.amount)));
    lines.push(text(`· ${v.reason} - ${approved(v)}`));
  }
  lines.push(pair(`Refunds (${r.refunds.count})`, minus(r.refunds.amount), { bold: true }));
  for (const x of r.refunds.list) {
    lines.push(pair(`${orderLabel(x.order)} ${x.method === "card" ? "to card" : "in cash"}`, minus(x.amount)));
    lines.push(text(`· ${x.what}: ${x.reason} - ${approved(x)}`));
  }
  lines.push(pair(`No sale (${r.noSales.count})`, String(r.noSales.count), { bold: true }));
  for (const n of r.noSales.list) lines.push(text(`· ${time(n.at)} ${approved(n)}${n.reason ? `: ${n.reason}` : ""}`));
  lines.push(pair(`Open orders (${r.open.count})`, money(r.open.amount)));
  if (r.kind === "Z") lines.push(feed(), text(closed ? "Session closed. Counters reset." : "Closing the session resets the counters.", { align: "center" }));
  return { width: settings.paperWidth, lines, cut: true };
}
