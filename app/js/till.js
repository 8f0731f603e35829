// The till page: staff sign in, take orders on the menu or from the floor plan, send them
// to the kitchen course by course, and take payment; managers approve what needs them.
// Every change to an order is saved to the local database before the screen shows it,
// and every job for the print bridge goes through the outbox, so closing the page or
// restarting the bridge at any moment loses nothing.

import { S, settings, settingsNote, plural, money, now, save, change, ensureOrder, refreshOpenOrders, by, sendJob, queue, printReceipt, withKitchen, voidTickets, afterKitchen, stationName, approve, useVenue, onRender, allProblems, table, putAll, announce, newId } from "./till-state.js";
import { checkModifiers, toggleOption, defaultChoice, hasOptions } from "./menu.js";
import * as O from "./order.js";
import { orderTotals, lineTotal, unitPrice } from "./totals.js";
import { billOf } from "./bill.js";
import { toSend, toSendNext, nextCourse, heldLines, byCourse, courseOf, courseName } from "./courses.js";
import { splitEqually, splitByItems, unsplit, partsOf } from "./split.js";
import { discountLabel } from "./discounts.js";
import { firstSession } from "./reports.js";
import { orderLabel } from "./receipt.js";
import { Outbox, printerOf } from "./outbox.js";
import { venueSource } from "./adapters/select.js";
import { VenueError } from "./venue-format.js";
import { hashPin } from "./pin.js";
import { PinGate } from "./pin-gate.js";
import { IdleWatch } from "./idle.js";
import * as bridge from "./bridge-client.js";
import { openDb } from "./db.js";
import { h, fill, $, toast, openDialog, closeDialog, clock } from "./dom.js";
import { mountUpdateScreen } from "./update-screen.js";
import { registerServiceWorker } from "./sw-register.js";
import { openCash, startCard, resumePendingCard, payingFor } from "./till-pay.js";
import { showReport, noSale, openPaidOrders, openVenueEditor, showProblems } from "./till-manager.js";
import { signInScreen } from "./screens/sign-in.js";
import { approvalScreen } from "./screens/approval.js";
import { askReason } from "./screens/reason.js";
import { askDiscount } from "./screens/discount-screen.js";
import { askAmount } from "./screens/amount.js";
import { askSplit } from "./screens/split-screen.js";
import { pickTable } from "./screens/floor-screen.js";

const gate = new PinGate();
let signIn;
let idle = null;

// ---------- rendering ----------

function renderCategories() {
  fill(
    $("#categories"),
    S.menu.categories.map((c) =>
      h("button", {
        type: "button",
        class: `cat cat-${c.colour}${c.id === S.category ? " active" : ""}`,
        "aria-pressed": String(c.id === S.category),
        onclick: () => { S.category = c.id; render(); },
      }, c.name),
    ),
  );
}

// A tap on the tile adds the item with its usual choices; items with choices have a
// second button beside it for the options screen.
function renderItems() {
  const cat = S.menu.categories.find((c) => c.id === S.category);
  fill(
    $("#items"),
    S.menu.itemsIn(S.category).map((item) =>
      h("div", { class: `item cat-${cat.colour}` },
        h("button", { type: "button", class: "item-add", onclick: () => pickItem(item) },
          h("span", { class: "item-name" }, item.name),
          h("span", { class: "item-price" }, money(item.price))),
        hasOptions(item) ? h("button", { type: "button", class: "item-opts", "aria-label": `Choices for ${item.name}`, onclick: () => openModifiers(item) }, "Choices") : null),
    ),
  );
}

function lineRow(l, held, bill) {
  const b = bill.lines.find((x) => x.id === l.id);
  const flags = [];
  if (l.removed) flags.push(h("span", { class: "line-flag flag-removed" }, "taken off"));
  else if (l.sent) flags.push(h("span", { class: "line-sent" }, "sent"));
  else if (held.has(l.id)) flags.push(h("span", { class: "line-flag flag-held" }, "waits"));
  return h("li", { class: `line${l.sent ? " sent" : ""}${l.removed ? " removed" : ""}`, dataset: { line: l.id } },
    h("button", { type: "button", class: "line-btn", onclick: () => editLine(l.id) },
      h("span", { class: "line-qty" }, String(l.qty)),
      h("span", { class: "line-main" },
        h("span", { class: "line-name" }, l.name, l.seat ? h("span", { class: "line-seat" }, ` seat ${l.seat}`) : null),
        l.modifiers.length ? h("span", { class: "line-mods" }, l.modifiers.map((m) => m.name).join(", ")) : null,
        l.note ? h("span", { class: "line-note" }, l.note) : null,
        l.discount ? h("span", { class: "line-discount" }, `${discountLabel(l.discount, money)}: ${l.discount.reason}`) : null,
        l.priceOverride ? h("span", { class: "line-discount" }, `Price changed from ${money(l.priceOverride.from)}`) : null),
      h("span", { class: "line-side" },
        h("span", { class: "line-total" }, money(l.removed ? 0 : b ? b.gross - b.lineDiscount : lineTotal(l))),
        flags)),
  );
}

// bill: the order's bill, worked out once for every line of the panel.
function renderLines(o, bill) {
  const lines = o?.lines ?? [];
  const names = S.venue.settings.courseNames;
  const held = new Set(o ? heldLines(o).map((l) => l.id) : []);
  if (!names.length) return lines.map((l) => lineRow(l, held, bill));
  return byCourse(lines).flatMap((g) => [
    h("li", { class: "course-head", "aria-hidden": "true" }, courseName(g.course, names)),
    ...g.lines.map((l) => lineRow(l, held, bill)),
  ]);
}

function renderParts(o) {
  const host = $("#parts");
  const parts = o?.split ? partsOf(o) : [];
  host.hidden = parts.length === 0;
  if (!parts.length) return;
  const paying = payingFor(o).part;
  fill(host, parts.map((p) =>
    h("button", { type: "button", class: `part${p.id === paying ? " on" : ""}${p.due === 0 ? " paid" : ""}`, "aria-pressed": String(p.id === paying), disabled: p.due === 0, onclick: () => { S.part = p.id; render(); } },
      h("span", {}, p.label), h("strong", {}, p.due === 0 ? "Paid" : money(p.due)))));
}

function renderOrder() {
  const o = S.current;
  const t = o ? orderTotals(o) : orderTotals({ lines: [], payments: [], serviceCharge: false });
  $("#order-no").textContent = o ? `Order ${orderLabel(o.number)}` : "New order";
  $("#order-name-btn").textContent = o?.name ? o.name : "Add table or name";
  $("#order-name-btn").classList.toggle("has-name", Boolean(o?.name));
  const has = Boolean(o && o.lines.some((l) => !l.removed));
  $("#empty-order").hidden = Boolean(o && o.lines.length);
  fill($("#lines"), renderLines(o, t));
  const sc = settings.serviceCharge;
  $("#t-subtotal").textContent = money(t.subtotal);
  $("#discount-row").hidden = !t.discount;
  $("#t-discount").textContent = `−${money(t.discount)}`;
  $("#sc-label").textContent = o && !o.serviceCharge ? `${sc.label} (off)` : `${sc.label} ${sc.percent}%`;
  $("#sc-toggle").setAttribute("aria-pressed", String(Boolean(o?.serviceCharge)));
  $("#sc-toggle").disabled = !o || !sc.optional || o.payments.length > 0 || !(sc.percent > 0);
  $("#t-service").textContent = money(t.serviceCharge);
  $(".sc-row").hidden = !(sc.percent > 0);
  $("#paid-row").hidden = !t.paid;
  $("#t-paid").textContent = `−${money(t.paid)}`;
  $("#total-label").textContent = t.paid ? "Still to pay" : "Total";
  $("#t-total").textContent = money(t.paid ? t.due : t.total);
  renderParts(o);
  const target = payingFor(o);
  const plan = o ? toSend(o) : { lines: [] };
  const next = o ? nextCourse(o) : null;
  const sendNext = plan.lines.length === 0 && next !== null;
  $("#cash-btn").disabled = !has || !target.due;
  $("#card-btn").disabled = !has || !target.due || !settings.features.cardPayments;
  $("#card-btn").hidden = !settings.features.cardPayments;
  $("#send-btn").disabled = !has || (!plan.lines.length && next === null);
  $("#send-btn").textContent = sendNext ? `Send ${courseName(next, S.venue.settings.courseNames)}` : "Send";
  $("#send-btn").hidden = !settings.features.kitchenDisplay && !settings.features.kitchenPrinter;
  $("#bill-btn").disabled = !has;
  $("#split-btn").disabled = !has || o.payments.length > 0;
  $("#more-btn").disabled = !o;
  $("#new-order-btn").disabled = !o;
  const part = target.label ? `${target.label} ` : "";
  $("#cash-btn").textContent = has && target.due ? `Cash ${part}${money(target.due)}` : "Cash";
  $("#card-btn").textContent = has && target.due ? `Card ${part}${money(target.due)}` : "Card";
  $("#open-count").textContent = String(S.openOrders.length);
  $("#open-count").classList.toggle("zero", S.openOrders.length === 0);
  $("#tables-btn").hidden = S.venue.tables.length === 0;
  // The line just added or changed is brought into view, however long the order is.
  // Only the list scrolls: scrolling the element into view would move the whole page too.
  const el = S.lastLineId && $(`#lines [data-line="${CSS.escape(S.lastLineId)}"]`);
  S.lastLineId = null;
  if (el) {
    const list = $("#lines");
    const r = el.getBoundingClientRect();
    const box = list.getBoundingClientRect();
    if (r.bottom > box.bottom) list.scrollTop += r.bottom - box.bottom;
    else if (r.top < box.top) list.scrollTop -= box.top - r.top;
  }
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
  $("#problems-chip").hidden = allProblems().length === 0;
  $("#settings-chip").hidden = !settingsNote;
  $("#staff-btn").textContent = S.staff ? `${S.staff.name} · Sign out` : "Sign in";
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
onRender(render);

// ---------- adding items ----------

const addLine = async (item, modifiers) => {
  await ensureOrder();
  const before = new Set(S.current.lines.map((l) => l.id));
  const lineId = newId();
  const ok = await change((o) => O.addItem(o, item, modifiers, { lineId, now: now(), by: by() }));
  if (ok) S.lastLineId = S.current.lines.find((l) => !before.has(l.id))?.id ?? S.current.lines.find((l) => l.item === item.id && !l.sent)?.id ?? null;
  renderOrder();
};

async function pickItem(item) {
  if (S.current && S.current.payments.length) return toast("This order has a payment taken; start a new order for more items", "warn");
  const modifiers = defaultChoice(S.menu, item);
  if (modifiers === null) return openModifiers(item);
  await addLine(item, modifiers);
}

/** The options screen of an item; with line, it changes the choices of that line instead. */
function openModifiers(item, line = null) {
  if (S.current && S.current.payments.length) return toast("This order has a payment taken; start a new order for more items", "warn");
  const dlg = $("#modifier-dialog");
  const menu = S.menu;
  let keys = line
    ? line.modifiers.map((m) => `${m.group}:${m.id}`)
    : menu.groupsOf(item).filter((g) => g.min === 1 && g.max === 1).map((g) => `${g.id}:${g.default}`);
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
    $("#mod-add").textContent = line ? "Change" : "Add to order";
  };
  $("#mod-add").onclick = async () => {
    const check = checkModifiers(menu, item, keys);
    if (!check.ok) return;
    closeDialog(dlg);
    if (line) {
      // New choices make a new line in place of the old one, at the same quantity.
      const qty = line.qty;
      await change((o) => {
        const without = O.removeLine(o, line.id, now());
        const added = O.addItem(without, item, check.modifiers, { lineId: newId(), now: now(), qty, seat: line.seat ?? null, by: by() });
        return added;
      });
      renderOrder();
      return;
    }
    await addLine(item, check.modifiers);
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
  const paid = o.payments.length > 0;
  const dlg = $("#line-dialog");
  const vs = S.venue.settings;
  let qty = line.qty;
  let seat = line.seat ?? null;
  let course = courseOf(line);
  const draw = () => {
    $("#line-title").textContent = line.name;
    $("#line-qty").textContent = String(qty);
    $("#line-price").textContent = money(unitPrice(line) * qty);
    const table = S.venue.tables.find((t) => t.id === o.table);
    const seats = Array.from({ length: Math.max(table?.seats ?? 0, 6) }, (_, i) => i + 1);
    fill($("#line-seats"), !vs.seats ? [] : [
      h("span", { class: "field-label" }, "Seat"),
      h("div", { class: "chips", role: "group", "aria-label": "Seat" },
        [[null, "Table"], ...seats.map((n) => [n, String(n)])].map(([v, label]) =>
          h("button", { type: "button", class: `chip-btn${v === seat ? " on" : ""}`, "aria-pressed": String(v === seat), disabled: locked, "aria-label": v === null ? "For the table" : `Seat ${v}`, onclick: () => { seat = v; draw(); } }, label))),
    ]);
    fill($("#line-courses"), !vs.courseNames.length ? [] : [
      h("span", { class: "field-label" }, "Course"),
      h("div", { class: "chips", role: "group", "aria-label": "Course" },
        [0, ...vs.courseNames.map((_, i) => i + 1)].map((c) =>
          h("button", { type: "button", class: `chip-btn${c === course ? " on" : ""}`, "aria-pressed": String(c === course), disabled: locked, onclick: () => { course = c; draw(); } }, courseName(c, vs.courseNames)))),
    ]);
  };
  $("#line-note").value = line.note;
  for (const el of [$("#line-minus"), $("#line-plus"), $("#line-note"), $("#line-save")]) el.disabled = locked;
  $("#line-locked").hidden = !locked || Boolean(line.removed);
  $("#line-locked").textContent = paid ? "A payment has been taken on this order, so its lines can no longer be changed." : "This line has gone to the kitchen, so it can no longer be changed.";
  $("#line-minus").onclick = () => { qty = Math.max(1, qty - 1); draw(); };
  $("#line-plus").onclick = () => { qty = Math.min(O.MAX_QTY, qty + 1); draw(); };
  fill($("#note-chips"), QUICK_NOTES.map((n) => h("button", { type: "button", class: "chip-btn", disabled: locked, onclick: () => {
    const cur = $("#line-note").value.trim();
    $("#line-note").value = cur ? `${cur}, ${n.toLowerCase()}` : n;
  } }, n)));
  const item = S.menu.item(line.item);
  $("#line-options").hidden = locked || !item || !hasOptions(item);
  $("#line-options").onclick = () => { closeDialog(dlg); openModifiers(item, line); };
  $("#line-discount").hidden = paid || Boolean(line.removed);
  $("#line-discount").onclick = () => { closeDialog(dlg); discountLine(line); };
  $("#line-price-btn").hidden = paid || Boolean(line.removed);
  $("#line-price-btn").onclick = () => { closeDialog(dlg); overridePrice(line); };
  const remove = $("#line-remove");
  remove.hidden = paid || Boolean(line.removed);
  remove.textContent = line.sent ? "Take off" : "Remove";
  remove.onclick = () => { closeDialog(dlg); line.sent ? takeOff(line) : change((x) => O.removeLine(x, lineId, now())); };
  $("#line-save").onclick = async () => {
    closeDialog(dlg);
    const note = $("#line-note").value;
    S.lastLineId = lineId;
    await change((x) => {
      let next = O.setLineNote(O.changeQty(x, lineId, qty - line.qty, now()), lineId, note, now());
      if (vs.seats && seat !== (line.seat ?? null)) next = O.setLineSeat(next, lineId, seat, now());
      if (course !== courseOf(line)) next = O.setLineCourse(next, lineId, course, now());
      return next;
    });
  };
  draw();
  openDialog(dlg);
}

// ---------- changes that need a manager ----------

async function takeOff(line) {
  const reason = await askReason({ title: `Take ${line.name} off?`, intro: "It has gone to the kitchen: the kitchen gets a void ticket, and the report lists it.", reasons: ["Guest changed mind", "Sent by mistake", "Kitchen cannot make it", "Long wait"], confirm: "Take it off" });
  if (reason === null) return;
  const approval = await approve("removeLine", `Take ${line.qty} x ${line.name} off order ${orderLabel(S.current.number)}`);
  if (!approval) return;
  let order;
  try {
    order = O.removeSentLine(S.current, line.id, reason, approval, now());
  } catch (err) {
    return toast(err.message, "error");
  }
  const { rows, tickets } = voidTickets(order, [line], reason);
  await save(order, rows);
  await afterKitchen(tickets);
  toast(`${line.name} taken off: ${tickets.map((t) => stationName(t.station)).join(" and ") || "the kitchen"} has a void ticket`);
}

async function discountLine(line) {
  const b = billOf(S.current).lines.find((l) => l.id === line.id);
  const d = await askDiscount({ title: `Discount on ${line.name}`, base: b.gross, current: line.discount, money });
  if (d === null) return;
  const approval = await approve("discount", d === "remove" ? `Take the discount off ${line.name}` : `${discountLabel(d, money)} ${line.name}: ${d.reason}`);
  if (!approval) return;
  await change((o) => O.setLineDiscount(o, line.id, d === "remove" ? null : d, approval, now()));
}

async function discountOrder() {
  closeDialog($("#more-dialog"));
  const o = S.current;
  const b = billOf(o);
  const d = await askDiscount({ title: `Discount on order ${orderLabel(o.number)}`, base: b.gross - b.lineDiscounts, current: o.discount, money });
  if (d === null) return;
  const approval = await approve("discount", d === "remove" ? "Take the discount off the order" : `${discountLabel(d, money)} the order: ${d.reason}`);
  if (!approval) return;
  await change((x) => O.setOrderDiscount(x, d === "remove" ? null : d, approval, now()));
}

async function overridePrice(line) {
  const price = await askAmount({ title: `New price of ${line.name}`, intro: `Now ${money(line.unitPrice)} each, before its choices.`, start: 0, confirm: "Use this price", money });
  if (price === null) return;
  const reason = await askReason({ title: "Why the new price?", reasons: ["Happy hour", "Price on the menu is out of date", "Manager's offer"], confirm: "Change the price", danger: false });
  if (reason === null) return;
  const approval = await approve("priceOverride", `${line.name}: ${money(line.unitPrice)} to ${money(price)}`);
  if (!approval) return;
  S.lastLineId = line.id;
  await change((o) => O.overridePrice(o, line.id, price, reason, approval, now()));
}

// ---------- tables, names, splitting ----------

function editName() {
  const dlg = $("#name-dialog");
  $("#name-input").value = S.current?.name ?? "";
  const names = S.venue.tables.length ? S.venue.tables.map((t) => t.name) : Array.from({ length: 12 }, (_, i) => `Table ${i + 1}`);
  fill($("#table-chips"), [...names, "Bar", "Takeaway"].map((n) =>
    h("button", { type: "button", class: "chip-btn", onclick: () => { $("#name-input").value = n; } }, n)));
  $("#name-save").onclick = async () => {
    closeDialog(dlg);
    const name = $("#name-input").value;
    const t = S.venue.tables.find((x) => x.name === name.trim());
    await ensureOrder();
    change((o) => (t ? O.setTable(o, t, now()) : O.setOrderName(o, name, now())));
  };
  openDialog(dlg);
}

async function openTables() {
  const t = await pickTable({ tables: S.venue.tables, openOrders: S.openOrders, money });
  if (!t) return;
  if (t.order) return switchTo(t.order);
  // A table starts a new order, unless the order on screen has nothing on it yet.
  if (S.current && !S.current.lines.length) return change((o) => O.setTable(o, t, now()));
  if (S.current) await holdCurrent();
  await ensureOrder(t);
  render();
}

async function switchTo(o) {
  if (S.current && S.current.id !== o.id && !S.current.lines.length) await S.orders.remove(S.current.id);
  await putAll(S.db, [["meta", { key: "current", id: o.id }]]);
  S.current = o;
  S.part = null;
  await refreshOpenOrders();
  render();
}

async function splitBill() {
  const o = S.current;
  const choice = await askSplit({ order: o, money });
  if (!choice) return;
  await change((x) => (choice.kind === "equal" ? splitEqually(x, choice.n, now()) : splitByItems(x, choice.groups, now())));
}

function openMore() {
  const o = S.current;
  if (!o) return;
  const dlg = $("#more-dialog");
  const paid = o.payments.length > 0;
  $("#order-discount-btn").disabled = paid || !o.lines.length;
  $("#unsplit-btn").hidden = !o.split;
  $("#unsplit-btn").disabled = paid;
  $("#void-btn").disabled = paid;
  $("#more-tables-btn").hidden = S.venue.tables.length === 0;
  openDialog(dlg);
}

// ---------- kitchen ----------

async function sendToKitchen() {
  if (!S.current) return;
  const plan = toSend(S.current);
  const calling = plan.lines.length === 0 ? toSendNext(S.current) : plan;
  const away = plan.lines.length === 0 ? courseName(calling.away, S.venue.settings.courseNames) : "";
  const { order, rows, tickets } = withKitchen(S.current, calling, { away });
  if (!tickets.length && order === S.current) return toast("Nothing new to send");
  await save(order, rows);
  await afterKitchen(tickets);
  const held = heldLines(order).length;
  toast(tickets.length ? `${away ? `${away} called away: ` : ""}Sent to ${tickets.map((t) => stationName(t.station)).join(" and ")}${held ? `. ${plural(held, "item waits", "items wait")} for a later course` : ""}` : "Marked as sent");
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
            h("button", { type: "button", class: `order-pick${S.current?.id === o.id ? " current" : ""}`, onclick: async () => { closeDialog(dlg); await switchTo(o); } },
              h("strong", {}, orderLabel(o.number)),
              h("span", {}, o.name || "No name"),
              h("span", { class: "muted" }, plural(t.items, "item")),
              h("span", { class: "amount" }, money(t.due))));
        })
      : [h("li", { class: "muted" }, "No open orders.")],
  );
  openDialog(dlg);
}

async function holdCurrent() {
  await putAll(S.db, [["meta", { key: "current", id: null }]]);
  toast(`Order ${orderLabel(S.current.number)} is held under Open orders`);
  S.current = null;
  S.part = null;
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
  await holdCurrent();
  render();
}

async function voidCurrent() {
  closeDialog($("#more-dialog"));
  const order = S.current;
  if (!order) return;
  const reason = await askReason({ title: "Void this order?", intro: "The order stays on the session's report as voided.", reasons: ["Entered by mistake", "Guest left", "Changed order", "Staff drink"], confirm: "Void order" });
  if (reason === null) return;
  const approval = await approve("void", `Void order ${orderLabel(order.number)}: ${reason}`);
  if (!approval) return;
  let voided;
  try {
    voided = O.voidOrder(order, reason, now(), approval);
  } catch (err) {
    return toast(err.message, "error");
  }
  // Whatever of it is still on the kitchen display comes off, so nobody cooks it.
  const tickets = (await table(S.db, "tickets").all()).filter((t) => t.order === order.id && t.status === "open");
  await save(voided, tickets.map((t) => ["tickets", { ...t, status: "void", bumpedAt: now() }]));
  if (tickets.length) announce("tickets");
  toast(tickets.length ? "Order voided and taken off the kitchen display" : "Order voided");
}

// ---------- signing in and out ----------

function signedIn(member) {
  S.staff = member;
  idle = new IdleWatch({ minutes: S.venue.settings.idleSignOutMinutes, onIdle: () => signOut("Signed out after a while without use") });
  render();
  resumePendingCard();
}

function signOut(why = "") {
  // A card payment on the terminal runs to its outcome first.
  const card = $("#card-dialog");
  if (card.open && !$("#card-cancel").hidden) {
    idle?.poke();
    return;
  }
  for (const d of document.querySelectorAll("dialog[open]")) d.close();
  S.staff = null;
  idle = null;
  render();
  if (why) toast(why);
  signIn.show(S.venue);
}

/** The first manager of a venue without staff: saved with the venue at once. */
async function setUpFirst({ name, pin }) {
  const member = { id: "manager-1", name, role: "manager", pin: await hashPin(pin) };
  const venue = { ...S.venue, staff: [member] };
  try {
    await S.source.save(venue, { staffId: member.id, pin });
  } catch (err) {
    throw new VenueError(`The manager could not be saved: ${err.message}`);
  }
  await useVenue(venue);
  return member;
}

// ---------- housekeeping ----------

// Settled orders are kept for two closed sessions (for reprints, refunds and checks), then
// dropped, so the local database does not grow for ever. Their totals live on in the Z reports.
const SESSIONS_KEPT = 2;

async function pruneOldOrders() {
  for (const o of await S.orders.all()) {
    if (o.status !== "open" && o.session < S.session.number - SESSIONS_KEPT) await S.orders.remove(o.id);
  }
  for (const e of await S.events.all()) {
    if (e.session < S.session.number - SESSIONS_KEPT) await S.events.remove(e.id);
  }
}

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
  for (const kind of ["pointerdown", "keydown"]) document.addEventListener(kind, () => idle?.poke(), { capture: true, passive: true });
  setInterval(() => idle?.check(), 5000);
  $("#order-name-btn").onclick = editName;
  $("#new-order-btn").onclick = newOrderScreen;
  $("#sc-toggle").onclick = () => S.current && change((o) => O.setServiceCharge(o, !o.serviceCharge, now()));
  $("#send-btn").onclick = sendToKitchen;
  $("#bill-btn").onclick = async () => {
    if (!S.current) return;
    const marked = O.markBillPrinted(S.current, now());
    await save(marked);
    printReceipt(marked);
  };
  $("#split-btn").onclick = splitBill;
  $("#more-btn").onclick = openMore;
  $("#order-discount-btn").onclick = discountOrder;
  $("#unsplit-btn").onclick = () => { closeDialog($("#more-dialog")); change((o) => unsplit(o, now())); };
  $("#more-tables-btn").onclick = () => { closeDialog($("#more-dialog")); openTables(); };
  $("#void-btn").onclick = voidCurrent;
  $("#cash-btn").onclick = openCash;
  $("#card-btn").onclick = startCard;
  $("#orders-btn").onclick = openOrdersList;
  $("#tables-btn").onclick = openTables;
  $("#staff-btn").onclick = () => signOut();
  $("#manager-btn").onclick = () => {
    $("#session-label").textContent = `Session ${S.session.number} since ${new Date(S.session.openedAt).toLocaleString("en-GB", { dateStyle: "short", timeStyle: "short" })}`;
    openDialog($("#manager-dialog"));
  };
  $("#x-btn").onclick = () => showReport("X");
  $("#z-btn").onclick = () => showReport("Z");
  $("#drawer-btn").onclick = noSale;
  $("#paid-btn").onclick = openPaidOrders;
  $("#venue-btn").onclick = openVenueEditor;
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
  $("#till-name").textContent = settings.tillName;
  document.title = `${settings.tillName} · Brightledge EPOS`;
  clock($("#clock"));
  wire();
  updates = mountUpdateScreen($("#update-dialog"), { bridge, toast });
  S.approvals = approvalScreen({ gate });

  S.db = await openDb();
  S.orders = table(S.db, "orders");
  S.meta = table(S.db, "meta");
  S.events = table(S.db, "events");
  S.source = venueSource(settings.mode, { store: S.meta, bridge, stations: settings.kitchenStations });
  const loaded = await S.source.load();
  await useVenue(loaded.venue, loaded.warning);
  $("#venue-name").textContent = S.venue.name;

  const stored = await S.meta.get("session");
  if (stored) {
    const { key: _k, ...session } = stored;
    S.session = session;
  } else {
    S.session = firstSession(now(), settings.cashFloat);
    await S.meta.put({ key: "session", ...S.session });
  }
  await pruneOldOrders();
  const counter = await S.meta.get("counter");
  S.counter = counter && counter.session === S.session.number ? counter.next : 1;
  const cur = await S.meta.get("current");
  if (cur?.id) {
    const order = await S.orders.get(cur.id);
    if (order?.status === "open") S.current = order;
  }
  S.lastReceiptId = (await S.meta.get("lastReceipt"))?.id ?? null;
  await refreshOpenOrders();

  S.outbox = new Outbox({ store: table(S.db, "outbox"), send: sendJob, newId });
  S.outbox.onChange(renderQueue);
  renderQueue(await S.outbox.jobs());
  render();
  signIn = signInScreen({ gate, onSignedIn: signedIn, setUpFirst });
  signIn.show(S.venue);
  document.body.classList.add("ready");

  await pollHealth();
  setInterval(pollHealth, 5000);
  setInterval(async () => {
    const due = await S.outbox.nextDue();
    if (due !== null && due <= Date.now()) S.outbox.flush();
  }, 1500);
  S.outbox.flush({ force: true });
  if (location.hash === "#update") updates.open();
  registerServiceWorker();
}

start().catch((err) => {
  document.body.classList.add("failed");
  toast(`The till could not start: ${err.message}`, "error");
});

