// Kitchen display rules: what the till sends to each station, and how the pass works
// through it. A ticket is one order's lines for one station, sent at one moment; a
// second round for the same order becomes its own ticket, as on a paper rail.

import { courseOf, courseName } from "./courses.js";

/**
 * Tickets for lines just sent from an order, one per station that has lines, in the
 * order the stations are configured. A void ticket ({ kind: "void", reason }) tells a
 * station that lines it was sent are off the order; away names the course the kitchen is
 * told to start now ("Send next course").
 */
export function ticketsFor(order, sentLines, stations, { now, idFor, kind = "order", reason = "", away = "", courseNames = [] }) {
  const out = [];
  for (const st of stations) {
    const lines = sentLines.filter((l) => l.station === st.id);
    if (lines.length === 0) continue;
    out.push({
      id: idFor(st.id),
      order: order.id,
      orderNumber: order.number,
      orderName: order.name ?? "",
      till: order.till,
      station: st.id,
      createdAt: now,
      status: "open",
      bumpedAt: null,
      kind,
      reason,
      away,
      lines: lines.map((l) => ({
        name: l.name,
        qty: l.qty,
        modifiers: l.modifiers.map((m) => m.name),
        note: l.note,
        seat: l.seat ?? null,
        course: courseNames.length && courseOf(l) ? courseName(courseOf(l), courseNames) : "",
      })),
    });
  }
  return out;
}

/** Open tickets of one station (or of all, for "all"), oldest first: the order of the rail. */
export function openTickets(tickets, station) {
  return tickets
    .filter((t) => t.status === "open" && (station === "all" || t.station === station))
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt) || a.id.localeCompare(b.id));
}

/** Counts of open tickets per station id, for the station tabs. */
export function openCounts(tickets, stations) {
  const counts = Object.fromEntries(stations.map((s) => [s.id, 0]));
  for (const t of tickets) if (t.status === "open" && t.station in counts) counts[t.station] += 1;
  return counts;
}

export function bump(ticket, now) {
  if (ticket.status !== "open") return ticket;
  return { ...ticket, status: "done", bumpedAt: now };
}

/** Brings a bumped ticket back onto the rail, keeping its place by its first time. */
export function recall(ticket) {
  if (ticket.status !== "done") return ticket;
  return { ...ticket, status: "open", bumpedAt: null };
}

/** The ticket most recently bumped at a station, which "Recall" brings back. */
export function lastBumped(tickets, station) {
  return tickets
    .filter((t) => t.status === "done" && (station === "all" || t.station === station))
    .sort((a, b) => b.bumpedAt.localeCompare(a.bumpedAt))[0];
}

/**
 * How long a ticket has waited, for its timer and colour: under 8 minutes is fine,
 * from 8 it is getting late, from 15 it is late.
 */
export function ticketAge(createdAt, now) {
  const ms = Math.max(0, Date.parse(now) - Date.parse(createdAt));
  const minutes = Math.floor(ms / 60000);
  const seconds = Math.floor((ms % 60000) / 1000);
  const level = minutes >= 15 ? "late" : minutes >= 8 ? "warn" : "ok";
  return { minutes, label: `${minutes}:${String(seconds).padStart(2, "0")}`, level };
}

/** Tickets bumped more than a day ago are dropped from the local database. */
export function expired(ticket, now) {
  return ticket.status === "done" && Date.parse(now) - Date.parse(ticket.bumpedAt) > 24 * 3600 * 1000;
}
