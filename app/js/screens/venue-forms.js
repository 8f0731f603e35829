// The forms of the manager's venue screen, one per part of the venue data. Each works on
// the draft venue it is given and calls changed() after every edit; nothing is saved
// until the manager saves the whole draft.

import { h, fill } from "../dom.js";
import { button } from "./sheet.js";
import { parseAmount, formatPlain } from "../money.js";
import { COLOURS, RECEIPTS } from "../venue-format.js";
import { hashPin, isPinText } from "../pin.js";
import { courseName } from "../courses.js";

let fieldNo = 0;
/** A labelled field: the label is tied to its control, for screen readers and larger tap areas. */
function field(label, control) {
  const id = control.id || `vf-${++fieldNo}`;
  control.id = id;
  return h("div", { class: "vf-field" }, h("label", { for: id }, label), control);
}
const input = (value, attrs = {}) => h("input", { class: "text-input", autocomplete: "off", value: value ?? "", ...attrs });
function select(options, value, attrs = {}) {
  const el = h("select", { class: "text-input", ...attrs }, options.map(([v, t]) => h("option", { value: String(v) }, t)));
  el.value = String(value);
  return el;
}
const slug = (text, taken) => {
  const base = text.toLowerCase().normalize("NFKD").replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 30) || "x";
  let id = base;
  for (let n = 2; taken.has(id); n++) id = `${base}-${n}`;
  return id;
};

/** The items of the menu: a list by category, and a form for one item. */
export function itemsForm(venue, { changed, money }) {
  const root = h("div", { class: "vf" });
  let category = venue.categories[0]?.id;
  const rates = () => [...new Set([venue.settings.vatRate, 20, 5, 0, ...venue.items.map((i) => i.vatRate)])].sort((a, b) => b - a);

  function list() {
    fill(root,
      h("div", { class: "chips", role: "group", "aria-label": "Category" }, venue.categories.map((c) =>
        h("button", { type: "button", class: `chip-btn${c.id === category ? " on" : ""}`, "aria-pressed": String(c.id === category), onclick: () => { category = c.id; list(); } }, c.name))),
      h("ul", { class: "vf-list" }, venue.items.filter((i) => i.category === category).map((i) =>
        h("li", {}, h("button", { type: "button", class: "vf-row", onclick: () => edit(i) }, h("span", {}, i.name), h("span", { class: "muted" }, `${money(i.price)} · VAT ${i.vatRate}%`))))),
      button("Add an item", () => edit(null), "btn btn-quiet", { id: "vf-add-item" }),
    );
  }

  function edit(item) {
    const name = input(item?.name, { maxlength: 40, id: "vf-item-name" });
    const price = input(item ? formatPlain(item.price) : "", { inputmode: "decimal", id: "vf-item-price" });
    const cat = select(venue.categories.map((c) => [c.id, c.name]), item?.category ?? category, { id: "vf-item-category" });
    const vat = select(rates().map((r) => [r, `${r}%`]), item?.vatRate ?? venue.settings.vatRate, { id: "vf-item-vat" });
    const station = select(venue.stations.map((s) => [s.id, s.name]), item?.station ?? venue.stations[0].id, { id: "vf-item-station" });
    const names = venue.settings.courseNames;
    const course = select([0, ...names.map((_, i) => i + 1)].map((c) => [c, courseName(c, names)]), item?.course ?? 0, { id: "vf-item-course" });
    const groups = venue.modifierGroups.map((g) => {
      const box = h("input", { type: "checkbox", id: `vf-group-${g.id}` });
      box.checked = Boolean(item?.groups.includes(g.id));
      return { g, box };
    });
    const error = h("p", { class: "form-error", role: "alert" });
    fill(root,
      h("h3", {}, item ? `Change ${item.name}` : "New item"),
      h("div", { class: "vf-grid" },
        field("Name", name),
        field("Price (with VAT)", price),
        field("Category", cat),
        field("VAT rate", vat),
        field("Kitchen station", station),
        names.length ? field("Course", course) : null),
      groups.length ? h("fieldset", { class: "vf-groups" }, h("legend", {}, "Choices"), groups.map(({ g, box }) => h("label", { class: "vf-check", for: box.id }, box, ` ${g.name}`))) : null,
      error,
      h("div", { class: "vf-actions" },
        button("Back to the list", list),
        item ? button("Remove item", () => { venue.items = venue.items.filter((i) => i !== item); changed(); list(); }, "btn btn-danger-soft") : null,
        button(item ? "Keep changes" : "Add to the menu", () => {
          const pence = parseAmount(price.value);
          const n = name.value.replace(/\s+/g, " ").trim();
          if (!n) return void (error.textContent = "Give the item a name.");
          if (pence === null) return void (error.textContent = "Enter the price in pounds, such as 5.60.");
          const next = {
            id: item?.id ?? slug(n, new Set(venue.items.map((i) => i.id))),
            name: n,
            category: cat.value,
            price: pence,
            vatRate: Number(vat.value),
            station: station.value,
            groups: groups.filter((x) => x.box.checked).map((x) => x.g.id),
            course: names.length ? Number(course.value) : 0,
          };
          venue.items = item ? venue.items.map((i) => (i === item ? next : i)) : [...venue.items, next];
          category = next.category;
          changed();
          list();
        }, "btn btn-primary", { id: "vf-item-save" })),
    );
    name.focus();
  }

  list();
  return root;
}

/** The categories: names and colours; one with items on it cannot be removed. */
export function categoriesForm(venue, { changed }) {
  const root = h("div", { class: "vf" });
  const draw = () => fill(root,
    h("ul", { class: "vf-list" }, venue.categories.map((c) => {
      const used = venue.items.some((i) => i.category === c.id);
      const name = input(c.name, { maxlength: 30, oninput: (e) => { c.name = e.target.value; changed(); } });
      const colour = select(COLOURS.map((x) => [x, x]), c.colour, { onchange: (e) => { c.colour = e.target.value; changed(); } });
      return h("li", { class: "vf-line" }, field("Name", name), field("Colour", colour),
        button("Remove", () => { venue.categories = venue.categories.filter((x) => x !== c); changed(); draw(); }, "btn btn-danger-soft", { disabled: used, title: used ? "Move or remove its items first" : null }));
    })),
    button("Add a category", () => {
      venue.categories.push({ id: slug(`category ${venue.categories.length + 1}`, new Set(venue.categories.map((c) => c.id))), name: `Category ${venue.categories.length + 1}`, colour: "slate" });
      changed();
      draw();
    }));
  draw();
  return root;
}

/** The choices items can have (modifier groups): their options with prices, and how many to choose. */
export function groupsForm(venue, { changed }) {
  const root = h("div", { class: "vf" });
  const used = (g) => venue.items.some((i) => i.groups.includes(g.id));
  const price = (o) => input(formatPlain(o.price), { inputmode: "decimal", onchange: (e) => {
    const text = e.target.value.trim();
    const pence = parseAmount(text.replace(/^-/, ""));
    if (pence === null) return void (e.target.value = formatPlain(o.price));
    o.price = text.startsWith("-") ? -pence : pence;
    changed();
  } });
  const draw = () => fill(root,
    h("p", { class: "muted" }, "Prices are added to the item's price; a minus takes off (a half pint: -2.70)."),
    venue.modifierGroups.map((g) =>
      h("section", { class: "vf-group" },
        h("div", { class: "vf-line" },
          field("Choice", input(g.name, { maxlength: 30, oninput: (e) => { g.name = e.target.value; changed(); } })),
          field("At least", select([0, 1, 2, 3].map((n) => [n, String(n)]), g.min, { onchange: (e) => { g.min = Number(e.target.value); g.max = Math.max(g.max, g.min, 1); changed(); draw(); } })),
          field("At most", select([1, 2, 3, 4, 5, 6].map((n) => [n, String(n)]), g.max, { onchange: (e) => { g.max = Number(e.target.value); g.min = Math.min(g.min, g.max); changed(); draw(); } })),
          // What one tap on an item adds, where a choice must be made.
          g.min === 1 ? field("Usual choice", select(g.options.map((o) => [o.id, o.name]), g.default ?? g.options[0].id, { onchange: (e) => { g.default = e.target.value; changed(); } })) : null,
          button("Remove", () => { venue.modifierGroups = venue.modifierGroups.filter((x) => x !== g); changed(); draw(); }, "btn btn-danger-soft", { disabled: used(g), title: used(g) ? "Take it off its items first" : null })),
        h("ul", { class: "vf-list" }, g.options.map((o) =>
          h("li", { class: "vf-line" },
            field("Option", input(o.name, { maxlength: 40, oninput: (e) => { o.name = e.target.value; changed(); }, onchange: () => draw() })),
            field("Price", price(o)),
            button("Remove", () => { g.options = g.options.filter((x) => x !== o); if (g.default === o.id) delete g.default; changed(); draw(); }, "btn btn-danger-soft", { disabled: g.options.length === 1 })))),
        button("Add an option", () => { g.options.push({ id: slug("option", new Set(g.options.map((o) => o.id))), name: "New option", price: 0 }); changed(); draw(); }))),
    button("Add a choice", () => {
      venue.modifierGroups.push({ id: slug("choice", new Set(venue.modifierGroups.map((g) => g.id))), name: "New choice", min: 0, max: 1, options: [{ id: "option", name: "Option", price: 0 }] });
      changed();
      draw();
    }));
  draw();
  return root;
}

/** The staff: names, roles and PINs. A PIN is hashed as soon as it is entered. */
export function staffForm(venue, { changed }) {
  const root = h("div", { class: "vf" });
  const managers = () => venue.staff.filter((m) => m.role === "manager").length;
  const pinPair = (prefix) => [
    input("", { type: "password", inputmode: "numeric", maxlength: 8, id: `${prefix}-pin` }),
    input("", { type: "password", inputmode: "numeric", maxlength: 8, id: `${prefix}-pin2` }),
  ];
  const pinProblem = (a, b) => (!isPinText(a.value) ? "A PIN is 4 to 8 digits." : a.value !== b.value ? "The two PINs are not the same." : "");

  const draw = (message = "") => {
    const [pin, pin2] = pinPair("vf-new");
    const name = input("", { maxlength: 30, id: "vf-new-name" });
    const role = select([["staff", "Staff"], ["manager", "Manager"]], "staff", { id: "vf-new-role" });
    const error = h("p", { class: "form-error", role: "alert" }, message);
    fill(root,
      h("ul", { class: "vf-list" }, venue.staff.map((m) => {
        const last = m.role === "manager" && managers() === 1;
        return h("li", { class: "vf-line" },
          h("strong", { class: "vf-name" }, m.name),
          field("Role", select([["staff", "Staff"], ["manager", "Manager"]], m.role, { disabled: last, onchange: (e) => { m.role = e.target.value; changed(); draw(); } })),
          button("New PIN", () => newPin(m), "btn btn-quiet"),
          button("Remove", () => { venue.staff = venue.staff.filter((x) => x !== m); changed(); draw(); }, "btn btn-danger-soft", { disabled: last, title: last ? "The last manager stays" : null }));
      })),
      h("h3", {}, "Add a member of staff"),
      h("div", { class: "vf-grid" }, field("Name", name), field("Role", role), field("PIN", pin), field("PIN again", pin2)),
      error,
      button("Add to the staff", async () => {
        const n = name.value.replace(/\s+/g, " ").trim();
        if (!n) return void (error.textContent = "Enter a name.");
        const problem = pinProblem(pin, pin2);
        if (problem) return void (error.textContent = problem);
        const member = { id: slug(n, new Set(venue.staff.map((m) => m.id))), name: n, role: role.value, pin: await hashPin(pin.value) };
        venue.staff = [...venue.staff, member];
        changed();
        draw(`${n} added.`);
      }, "btn btn-primary", { id: "vf-staff-add" }),
    );
  };

  function newPin(member) {
    const [pin, pin2] = pinPair("vf-reset");
    const error = h("p", { class: "form-error", role: "alert" });
    fill(root,
      h("h3", {}, `New PIN for ${member.name}`),
      h("div", { class: "vf-grid" }, field("PIN", pin), field("PIN again", pin2)),
      error,
      h("div", { class: "vf-actions" },
        button("Back", () => draw()),
        button("Set the PIN", async () => {
          const problem = pinProblem(pin, pin2);
          if (problem) return void (error.textContent = problem);
          member.pin = await hashPin(pin.value);
          changed();
          draw(`${member.name}'s PIN is changed.`);
        }, "btn btn-primary")));
  }

  draw();
  return root;
}

/** The tables of the floor plan: name, seats, area and place. */
export function tablesForm(venue, { changed }) {
  const root = h("div", { class: "vf" });
  const num = (t, key, min, max) => input(String(t[key]), { type: "number", min, max, oninput: (e) => { t[key] = Number(e.target.value); changed(); } });
  const draw = () => fill(root,
    h("p", { class: "muted" }, "Places and sizes are in hundredths of the plan's width (x, w) and height (y, h)."),
    h("ul", { class: "vf-list" }, venue.tables.map((t) =>
      h("li", { class: "vf-line vf-table" },
        field("Table", input(t.name, { maxlength: 20, oninput: (e) => { t.name = e.target.value; changed(); } })),
        field("Seats", num(t, "seats", 1, 40)),
        field("Area", input(t.area, { maxlength: 30, oninput: (e) => { t.area = e.target.value; changed(); } })),
        field("x", num(t, "x", 0, 98)), field("y", num(t, "y", 0, 98)), field("w", num(t, "w", 2, 100)), field("h", num(t, "h", 2, 100)),
        field("Shape", select([["square", "Square"], ["round", "Round"]], t.shape, { onchange: (e) => { t.shape = e.target.value; changed(); } })),
        button("Remove", () => { venue.tables = venue.tables.filter((x) => x !== t); changed(); draw(); }, "btn btn-danger-soft")))),
    button("Add a table", () => {
      const n = venue.tables.length + 1;
      venue.tables.push({ id: slug(`table ${n}`, new Set(venue.tables.map((t) => t.id))), name: String(n), seats: 2, area: venue.tables[0]?.area ?? "", x: 2, y: 2, w: 12, h: 12, shape: "square" });
      changed();
      draw();
    }));
  draw();
  return root;
}

/** The venue's name and settings. */
export function settingsForm(venue, { changed }) {
  const s = venue.settings;
  const list = (text) => text.split(",").map((x) => x.trim()).filter(Boolean);
  const seats = h("input", { type: "checkbox", id: "vf-seats", onchange: (e) => { s.seats = e.target.checked; changed(); } });
  seats.checked = s.seats;
  return h("div", { class: "vf" }, h("div", { class: "vf-grid" },
    field("Venue name", input(venue.name, { maxlength: 60, id: "vf-venue-name", oninput: (e) => { venue.name = e.target.value; changed(); } })),
    field("Sign out after this many idle minutes (0: never)", input(String(s.idleSignOutMinutes), { type: "number", min: 0, max: 240, id: "vf-idle", oninput: (e) => { s.idleSignOutMinutes = Number(e.target.value); changed(); } })),
    field("Receipts", select(RECEIPTS.map((r) => [r, r === "ask" ? "Printed when asked for" : "Always printed"]), s.receipts, { id: "vf-receipts", onchange: (e) => { s.receipts = e.target.value; changed(); } })),
    field("Usual VAT rate (%)", input(String(s.vatRate), { type: "number", min: 0, max: 100, step: "0.01", id: "vf-vat", oninput: (e) => { s.vatRate = Number(e.target.value); changed(); } })),
    field("Courses, in order, separated by commas", input(s.courseNames.join(", "), { id: "vf-courses", oninput: (e) => { s.courseNames = list(e.target.value); changed(); } })),
    field("Tip suggestions in %, separated by commas", input(s.tipPercents.join(", "), { id: "vf-tips", oninput: (e) => { s.tipPercents = list(e.target.value).map(Number); changed(); } })),
    h("label", { class: "vf-check", for: "vf-seats" }, seats, " Seat numbers on lines")));
}
