// The floor plan: the venue's tables where they stand, each showing its status and what
// its open order comes to. Tapping a table opens its order, or starts one on it.

import { h } from "../dom.js";
import { sheet, ask, button, chips } from "./sheet.js";
import { floorPlan, areas, STATUS_TEXT } from "../tables.js";
import { orderTotals } from "../totals.js";

let floorSheet;

/** Gives the table tapped, or null. */
export function pickTable({ tables, openOrders, money }) {
  const sh = (floorSheet ??= sheet({ title: "Tables", size: "full", id: "floor-dialog" }));
  const names = areas(tables);
  return ask(sh, (done) => {
    let area = names[0];
    const draw = () => {
      const plan = floorPlan(tables, openOrders).filter((t) => (t.area ?? "") === area);
      sh.fill(
        names.length > 1 ? chips(names.map((a) => [a, a || "Tables"]), area, (a) => { area = a; draw(); }, { label: "Area" }) : null,
        h("div", { class: "floor", role: "group", "aria-label": area || "Tables" },
          plan.map((t) =>
            h("button", {
              type: "button",
              class: `table table-${t.shape} status-${t.status}`,
              dataset: { table: t.id },
              onclick: () => done(t),
            },
              h("strong", {}, h("span", { class: "sr-only" }, "Table "), t.name),
              h("span", {}, t.order ? money(orderTotals(t.order).due) : `${t.seats} seats`),
              h("span", { class: "table-status" }, t.statusText)))),
        h("ul", { class: "floor-legend", "aria-label": "Key" }, Object.entries(STATUS_TEXT).map(([k, v]) => h("li", { class: `status-${k}` }, v))),
      );
      // Places on the plan are set through the style object: the page's content rules forbid style text.
      for (const el of sh.body.querySelectorAll(".table")) {
        const t = tables.find((x) => x.id === el.dataset.table);
        Object.assign(el.style, { left: `${t.x}%`, top: `${t.y}%`, width: `${t.w}%`, height: `${t.h}%` });
      }
    };
    sh.sub(`${openOrders.filter((o) => o.table).length} tables with an open order`);
    sh.footer(button("Close", () => done(null)));
    draw();
  });
}
