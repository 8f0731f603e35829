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

// With the print bridge not answering, the settings are the venue's last ones. The venue's
// stations come from the till, as it last put them in the shared database; the settings'
// stations until the till has run.
const { settings } = readSettings(venueConfig(globalThis.BL_EPOS_CONFIG).raw);
let stations = settings.kitchenStations;
const validStation = (id) => id === "all" || stations.some((s) => s.id === id);

const S = {
  meta: null,
  tickets: null,
  all: [],
  station: "all",
};

function pickStation() {
  const fromUrl = new URLSearchParams(location.search).get("station");
  const saved = localStorage.getItem("kds-station");
  S.station = [fromUrl, saved].find((s) => s && validStation(s)) ?? (stations.length === 1 ? stations[0].id : "all");
}

async function loadStations() {
  const kept = await S.meta.get("stations");
  if (kept?.stations?.length) {
    stations = kept.stations;
    $("#kds-venue").textContent = kept.venueName ?? settings.venueName;
  }
  if (!validStation(S.station)) S.station = stations.length === 1 ? stations[0].id : "all";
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
  const voided = t.kind === "void";
  let course = null;
  return h("article", { class: `ticket age-${age.level}${voided ? " ticket-void" : ""}`, dataset: { id: t.id }, "aria-label": `${voided ? "Void: " : ""}Order ${orderLabel(t.orderNumber)}` },
    voided ? h("p", { class: "ticket-banner" }, "VOID - do not make") : null,
    t.away ? h("p", { class: "ticket-banner away" }, `Away: ${t.away}`) : null,
    h("header", { class: "ticket-head" },
      h("div", {},
        h("strong", { class: "ticket-no" }, orderLabel(t.orderNumber)),
        t.orderName ? h("span", { class: "ticket-name" }, t.orderName) : null),
      h("div", { class: "ticket-meta" },
        h("span", { class: "ticket-age", dataset: { created: t.createdAt } }, age.label),
        S.station === "all" ? h("span", { class: "ticket-station" }, stationName(t.station)) : null)),
    h("ul", { class: "ticket-lines" },
      t.lines.flatMap((l) => {
        const head = l.course && l.course !== course ? h("li", { class: "tl-course" }, l.course) : null;
        course = l.course;
        return [head, h("li", {},
          h("span", { class: "tl-qty" }, String(l.qty)),
          h("div", { class: "tl-main" },
            h("span", { class: "tl-name" }, l.name, l.seat ? h("span", { class: "tl-seat" }, ` seat ${l.seat}`) : null),
            l.modifiers.length ? h("span", { class: "tl-mods" }, l.modifiers.join(" · ")) : null,
            l.note ? h("span", { class: "tl-note" }, l.note) : null))];
      })),
    voided && t.reason ? h("p", { class: "ticket-reason" }, t.reason) : null,
    h("footer", { class: "ticket-foot" },
      h("span", { class: "muted" }, `${t.till} · ${new Date(t.createdAt).toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit" })}`),
      h("button", { type: "button", class: "bump-btn", onclick: () => bumpTicket(t.id) }, voided ? "Seen" : "Done")));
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
    const card = el.closest(".ticket");
    for (const level of ["ok", "warn", "late"]) card.classList.toggle(`age-${level}`, level === age.level);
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
  S.meta = table(db, "meta");
  S.tickets = table(db, "tickets");
  await loadStations();
  $("#recall-btn").onclick = recallLast;
  onAnnounce(async (what) => {
    if (what === "stations") await loadStations();
    if (what === "tickets" || what === "stations") reload();
  });
  await reload();
  document.body.classList.add("ready");
  setInterval(reload, 5000);
  setInterval(tick, 1000);
  registerServiceWorker();
}

start().catch((err) => toast(`The kitchen display could not start: ${err.message}`, "error"));
