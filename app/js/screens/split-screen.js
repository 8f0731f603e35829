// Splitting a bill: by items (tap an item to give one of it to the guest chosen above) or
// in equal shares. What each guest pays is shown as it will be charged, so the parts can
// be checked against the total before anyone pays.

import { h } from "../dom.js";
import { sheet, ask, button, chips } from "./sheet.js";
import { billOf, activeLines } from "../bill.js";
import { equalShares } from "../shares.js";
import { partsOf, MAX_PARTS } from "../split.js";

let splitSheet;

/** Gives { kind: "equal", n } or { kind: "items", groups }, or null. */
export function askSplit({ order, money }) {
  const sh = (splitSheet ??= sheet({ title: "Split the bill", size: "wide", id: "split-dialog" }));
  const bill = billOf(order);
  const lines = activeLines(order);
  return ask(sh, (done) => {
    let mode = "items";
    let n = 2;
    let groups = [[], []];
    let guest = 0;
    const given = (lineId) => groups.flat().filter((u) => u.line === lineId).reduce((s, u) => s + u.qty, 0);
    const give = (g, lineId, delta) => {
      const list = groups[g];
      const u = list.find((x) => x.line === lineId);
      if (u) u.qty += delta;
      else if (delta > 0) list.push({ line: lineId, qty: delta });
      groups[g] = list.filter((x) => x.qty > 0);
    };
    const preview = () => partsOf({ ...order, split: { kind: "items", parts: groups.map((units, i) => ({ id: `p${i + 1}`, label: `Guest ${i + 1}`, units })) } }, bill);
    const draw = () => {
      const body = [chips([["items", "By items"], ["equal", "Equal shares"]], mode, (m) => { mode = m; draw(); }, { label: "How to split" })];
      if (mode === "equal") {
        const shares = equalShares(bill.total, n);
        body.push(
          h("div", { class: "qty-row" },
            h("button", { type: "button", class: "qty-btn", "aria-label": "One share fewer", disabled: n <= 2, onclick: () => { n -= 1; draw(); } }, "−"),
            h("output", { class: "qty-value", id: "split-n" }, String(n)),
            h("button", { type: "button", class: "qty-btn", "aria-label": "One share more", disabled: n >= MAX_PARTS, onclick: () => { n += 1; draw(); } }, "+")),
          h("ul", { class: "split-shares" }, shares.map((a, i) => h("li", {}, h("span", {}, `Share ${i + 1}`), h("strong", {}, money(a))))),
          h("p", { class: "muted" }, `${money(bill.total)} in ${n} shares.`),
        );
        sh.footer(button("Back", () => done(null)), button(`Split into ${n}`, () => done({ kind: "equal", n }), "btn btn-primary", { id: "split-confirm" }));
      } else {
        const parts = preview();
        const left = lines.filter((l) => given(l.id) < l.qty);
        body.push(
          h("div", { class: "split-guests" },
            groups.map((units, g) =>
              h("section", { class: `split-guest${g === guest ? " on" : ""}`, "aria-label": `Guest ${g + 1}` },
                h("button", { type: "button", class: "split-guest-head", "aria-pressed": String(g === guest), onclick: () => { guest = g; draw(); } },
                  h("strong", {}, `Guest ${g + 1}`), h("span", {}, money(parts[g].amount))),
                h("ul", {}, units.map((u) => {
                  const l = lines.find((x) => x.id === u.line);
                  return h("li", {}, h("button", { type: "button", class: "split-unit", onclick: () => { give(g, u.line, -1); draw(); } }, `${u.qty} x ${l.name}`));
                })))),
            groups.length < MAX_PARTS ? h("button", { type: "button", class: "split-add", onclick: () => { groups.push([]); guest = groups.length - 1; draw(); } }, "+ Guest") : null),
          h("p", { class: "field-label" }, left.length ? `Tap an item to give one to Guest ${guest + 1}` : "Every item has a guest."),
          h("div", { class: "split-left" }, left.map((l) =>
            h("button", { type: "button", class: "chip-btn split-item", onclick: () => { give(guest, l.id, 1); draw(); } }, `${l.qty - given(l.id)} x ${l.name}`))),
        );
        const ready = !left.length && groups.filter((g) => g.length).length >= 2;
        sh.footer(button("Back", () => done(null)), button("Split by items", () => done({ kind: "items", groups: groups.filter((g) => g.length) }), "btn btn-primary", { id: "split-confirm", disabled: !ready }));
      }
      sh.fill(...body);
    };
    sh.sub(`Total ${money(bill.total)}`);
    draw();
  });
}
