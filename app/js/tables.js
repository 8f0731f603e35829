// Tables and the floor plan. Each table of the venue data has a place on the plan (x, y,
// w, h in hundredths of the plan's width and height), and its status follows from the
// open order on it: free, seated (ordering), food ordered, bill printed, part paid.

import { billOf } from "./bill.js";

export const STATUS_TEXT = Object.freeze({
  free: "Free",
  seated: "Ordering",
  ordered: "Ordered",
  bill: "Bill printed",
  paying: "Part paid",
});

/** The status of a table from its open order (undefined when it has none). */
export function tableStatus(order) {
  if (!order) return "free";
  if ((order.payments ?? []).length && billOf(order).due > 0) return "paying";
  if (order.billPrintedAt) return "bill";
  if (order.lines.some((l) => l.sent && !l.removed)) return "ordered";
  return "seated";
}

/**
 * The floor plan: every table with its status and its open order, if any. An open order
 * belongs to a table by its table id.
 */
export function floorPlan(tables, openOrders) {
  return tables.map((t) => {
    const order = openOrders.find((o) => o.status === "open" && o.table === t.id);
    const status = tableStatus(order);
    return { ...t, status, statusText: STATUS_TEXT[status], order: order ?? null };
  });
}

/** The areas of the plan in the order the venue lists its tables ("Bar", "Terrace"). */
export function areas(tables) {
  return [...new Set(tables.map((t) => t.area ?? ""))];
}
