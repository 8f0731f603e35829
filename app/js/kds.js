// The kitchen display ("pass screen"): open tickets from the till, per station, oldest
// first, bumped with one tap when done. It shares the till's local database (same
// origin), hears the till's announcements at once, and re-reads every few seconds in
// case one was missed, so a display opened late or woken from sleep is never stale.

import { readSettings } from "./settings.js";
import { venueConfig } from "./config-store.js";
import { openTickets, openCounts, bump, recall, lastBumped, ticketAge, expired } from "./kitchen.js";
import { orderLabel } from "./receipt.js";
import { openDb, table, announce, onAnnounce } from "./db.js";
import { h, fill, $, toast, clock } from "./dom.js";
import { registerServiceWorker } from "./sw-register.js";

// With the print bridge not answering, the stations come from the venue's last settings.
const { settings } = readSettings(venueConfig(globalThis.BL_EPOS_CONFIG).raw);
const stations = settings.kitchenStations;
const validStation = (id) => id === "all" || stations.some((s) => s.id === id);

const S = {
  tickets: null,
  all: [],
  station: "all",
};

function pickStation() {
  const fromUrl = new URLSearchParams(location.search).get("station");
  const saved = localStorage.getItem("kds-station");
  S.station = [fromUrl, saved].find((s) => s && validStation(s)) ?? (stations.length === 1 ? stations[0].id : "all");
}

async function reload() {
  S.all = await S.tickets.all();
  const stamp = new Date().toISOString();
  for (const t of S.all.filter((x) => expired(x, stamp))) await S.tickets.remove(t.id);
  render();
}

const stationName = (id) => stations.find((s) => s.id === id)?.name ?? id;

function renderStations() {
  const counts = openCounts(S.all, stations);
  const total = Object.values(counts).reduce((a, b) => a + b, 0);
  const tabs = [{ id: "all", name: "All stations", n: total }, ...stations.map((s) => ({ id: s.id, name: s.name, n: counts[s.id] }))];
  fill(
    $("#stations"),
    tabs.map((t) =>
      h("button", {
        type: "button",
        class: `station${t.id === S.station ? " active" : ""}`,
        "aria-pressed": String(t.id === S.station),
        onclick: () => {
          S.station = t.id;
          localStorage.setItem("kds-station", t.id);
          render();
        },
      }, t.name, h("span", { class: "count" }, String(t.n))),
    ),
  );
}

function ticketCard(t, nowIso) {
  const age = ticketAge(t.createdAt, nowIso);
  return h("article", { class: `ticket age-${age.level}`, dataset: { id: t.id }, "aria-label": `Order ${orderLabel(t.orderNumber)}` },
    h("header", { class: "ticket-head" },
      h("div", {},
        h("strong", { class: "ticket-no" }, orderLabel(t.orderNumber)),
        t.orderName ? h("span", { class: "ticket-name" }, t.orderName) : null),
      h("div", { class: "ticket-meta" },
        h("span", { class: "ticket-age", dataset: { created: t.createdAt } }, age.label),
        S.station === "all" ? h("span", { class: "ticket-station" }, stationName(t.station)) : null)),
    h("ul", { class: "ticket-lines" },
      t.lines.map((l) =>
        h("li", {},
          h("span", { class: "tl-qty" }, String(l.qty)),
          h("div", { class: "tl-main" },
            h("span", { class: "tl-name" }, l.name),
            l.modifiers.length ? h("span", { class: "tl-mods" }, l.modifiers.join(" · ")) : null,
            l.note ? h("span", { class: "tl-note" }, l.note) : null)))),
    h("footer", { class: "ticket-foot" },
      h("span", { class: "muted" }, `${t.till} · ${new Date(t.createdAt).toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit" })}`),
      h("button", { type: "button", class: "bump-btn", onclick: () => bumpTicket(t.id) }, "Done")));
}

function render() {
  renderStations();
  const nowIso = new Date().toISOString();
  const open = openTickets(S.all, S.station);
  fill($("#rail"), open.map((t) => ticketCard(t, nowIso)));
  $("#rail-empty").hidden = open.length > 0;
  $("#recall-btn").disabled = !lastBumped(S.all, S.station);
}

/** Moves the waiting times on without rebuilding the tickets. */
function tick() {
  const nowIso = new Date().toISOString();
  for (const el of document.querySelectorAll(".ticket-age")) {
    const age = ticketAge(el.dataset.created, nowIso);
    el.textContent = age.label;
    el.closest(".ticket").className = `ticket age-${age.level}`;
  }
}

async function bumpTicket(id) {
  const t = S.all.find((x) => x.id === id);
  if (!t) return;
  await S.tickets.put(bump(t, new Date().toISOString()));
  announce("tickets");
  await reload();
}

async function recallLast() {
  const t = lastBumped(S.all, S.station);
  if (!t) return;
  await S.tickets.put(recall(t));
  announce("tickets");
  await reload();
  toast(`Order ${orderLabel(t.orderNumber)} is back on the rail`);
}

async function start() {
  $("#kds-venue").textContent = settings.venueName;
  clock($("#clock"));
  pickStation();
  const db = await openDb();
  S.tickets = table(db, "tickets");
  $("#recall-btn").onclick = recallLast;
  onAnnounce((what) => {
    if (what === "tickets") reload();
  });
  await reload();
  document.body.classList.add("ready");
  setInterval(reload, 5000);
  setInterval(tick, 1000);
  registerServiceWorker();
}

start().catch((err) => toast(`The kitchen display could not start: ${err.message}`, "error"));
