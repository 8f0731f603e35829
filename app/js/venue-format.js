// The venue's own data as one document: its menu (categories, items with prices and VAT
// rates, modifier groups, kitchen stations), its staff with their PIN hashes, its tables
// and a few venue settings. The same document is the venue file (data\venue.json), the
// file a manager exports and imports, and what the demo venue keeps on the till; its
// format is described in docs/venue-data.md.
//
// readVenue checks a document whole and refuses it with every problem named, rather than
// repairing it: a damaged file must never quietly become a different menu. The print
// bridge runs the same check before it saves, so the page and the bridge agree.

import { isPinRecord } from "./pin.js";
import { isVatRate } from "./vat.js";

export class VenueError extends Error {}

export const FORMAT = "brightledge-epos-venue";
export const VERSION = 1;
export const MAX_BYTES = 1_000_000;
export const COLOURS = Object.freeze(["amber", "gold", "wine", "slate", "teal", "brown", "green", "olive", "rose"]);
export const RECEIPTS = Object.freeze(["ask", "always"]);
export const SHAPES = Object.freeze(["square", "round"]);

export const DEFAULT_SETTINGS = Object.freeze({
  vatRate: 20,
  idleSignOutMinutes: 5,
  receipts: "ask",
  seats: false,
  courseNames: Object.freeze([]),
  tipPercents: Object.freeze([10, 12.5, 15]),
});

const LIMITS = { stations: 20, categories: 60, modifierGroups: 200, options: 30, items: 2000, tables: 200, staff: 200, courses: 5, tips: 4 };
const MAX_PRICE = 10_000_000;
const ID = /^[A-Za-z0-9][A-Za-z0-9_-]{0,39}$/;
const SHOWN_ERRORS = 20;

class Checker {
  constructor() {
    this.errors = [];
  }
  fail(where, what) {
    this.errors.push(`${where}: ${what}`);
    return undefined;
  }
  object(v, where) {
    if (v === null || typeof v !== "object" || Array.isArray(v)) return this.fail(where, "must be an object");
    return v;
  }
  list(v, where, max, min = 0) {
    if (!Array.isArray(v)) return this.fail(where, "must be a list");
    if (v.length < min) return this.fail(where, min === 1 ? "needs at least one entry" : `needs at least ${min} entries`);
    if (v.length > max) return this.fail(where, `may hold at most ${max} entries`);
    return v;
  }
  text(v, where, max = 60) {
    // eslint-disable-next-line no-control-regex
    if (typeof v !== "string" || v.trim() === "" || v.length > max || /[\u0000-\u001f\u007f]/.test(v)) {
      return this.fail(where, `must be text of 1 to ${max} characters`);
    }
    return v.trim();
  }
  id(v, where) {
    if (typeof v !== "string" || !ID.test(v)) return this.fail(where, "must be an id of letters, digits, - and _ (at most 40)");
    return v;
  }
  int(v, where, min, max) {
    if (!Number.isInteger(v) || v < min || v > max) return this.fail(where, `must be a whole number from ${min} to ${max}`);
    return v;
  }
  number(v, where, min, max) {
    if (typeof v !== "number" || !Number.isFinite(v) || v < min || v > max) return this.fail(where, `must be a number from ${min} to ${max}`);
    return v;
  }
  /**
   * Reads a list of objects with read(entry, where) for each; ids unique within it. A list
   * that is optional and missing gives [].
   */
  each(raw, where, { max, min = 0, optional = false }, read) {
    if (raw === undefined && optional) return [];
    if (!this.list(raw, where, max, min)) return [];
    const out = raw.map((x, i) => {
      const at = label(where, i, x);
      return this.object(x, at) ? read(x, at) : {};
    });
    this.unique(out, where);
    return out;
  }
  unique(list, where, key = (x) => x.id) {
    const seen = new Set();
    for (const x of list) {
      const k = key(x);
      if (k === undefined) continue;
      if (seen.has(k)) this.fail(where, `the id "${k}" is used twice`);
      seen.add(k);
    }
  }
}

const label = (where, i, raw) => `${where}[${i}]${raw && typeof raw.name === "string" ? ` ("${raw.name.slice(0, 40)}")` : ""}`;

function readSettings(c, raw) {
  const s = { ...DEFAULT_SETTINGS };
  if (raw === undefined) return s;
  if (!c.object(raw, "settings")) return s;
  if (raw.vatRate !== undefined) {
    if (isVatRate(raw.vatRate)) s.vatRate = raw.vatRate;
    else c.fail("settings.vatRate", "must be a VAT rate from 0 to 100 with at most two decimals");
  }
  if (raw.idleSignOutMinutes !== undefined) s.idleSignOutMinutes = c.int(raw.idleSignOutMinutes, "settings.idleSignOutMinutes", 0, 240) ?? s.idleSignOutMinutes;
  if (raw.receipts !== undefined) {
    if (RECEIPTS.includes(raw.receipts)) s.receipts = raw.receipts;
    else c.fail("settings.receipts", `must be one of ${RECEIPTS.join(", ")}`);
  }
  if (raw.seats !== undefined) {
    if (typeof raw.seats === "boolean") s.seats = raw.seats;
    else c.fail("settings.seats", "must be true or false");
  }
  if (raw.courseNames !== undefined && c.list(raw.courseNames, "settings.courseNames", LIMITS.courses)) {
    s.courseNames = raw.courseNames.map((n, i) => c.text(n, `settings.courseNames[${i}]`, 30));
  }
  if (raw.tipPercents !== undefined && c.list(raw.tipPercents, "settings.tipPercents", LIMITS.tips)) {
    s.tipPercents = raw.tipPercents.map((p, i) => {
      if (typeof p === "number" && p > 0 && p <= 50 && Math.round(p * 100) === p * 100) return p;
      return c.fail(`settings.tipPercents[${i}]`, "must be a percentage above 0 and at most 50");
    });
  }
  return s;
}

function readStations(c, raw) {
  return c.each(raw, "stations", { max: LIMITS.stations, min: 1 }, (st, where) => {
    if (st.printer !== undefined && typeof st.printer !== "boolean") c.fail(`${where}.printer`, "must be true or false");
    return { id: c.id(st.id, `${where}.id`), name: c.text(st.name, `${where}.name`, 30), printer: st.printer === true };
  });
}

function readCategories(c, raw) {
  return c.each(raw, "categories", { max: LIMITS.categories, min: 1 }, (cat, where) => {
    let colour = cat.colour ?? "slate";
    if (!COLOURS.includes(colour)) colour = c.fail(`${where}.colour`, `must be one of ${COLOURS.join(", ")}`);
    return { id: c.id(cat.id, `${where}.id`), name: c.text(cat.name, `${where}.name`, 30), colour };
  });
}

function readGroups(c, raw) {
  return c.each(raw, "modifierGroups", { max: LIMITS.modifierGroups, optional: true }, (g, where) => {
    const options = c.each(g.options, `${where}.options`, { max: LIMITS.options, min: 1 }, (o, ow) =>
      ({ id: c.id(o.id, `${ow}.id`), name: c.text(o.name, `${ow}.name`, 40), price: c.int(o.price ?? 0, `${ow}.price`, -MAX_PRICE, MAX_PRICE) }));
    const min = c.int(g.min ?? 0, `${where}.min`, 0, LIMITS.options);
    const max = c.int(g.max ?? 1, `${where}.max`, 1, LIMITS.options);
    if (min !== undefined && max !== undefined && min > max) c.fail(where, "min must not be above max");
    if (min !== undefined && min > options.length) c.fail(where, "min asks for more choices than there are options");
    if (g.default !== undefined && !options.some((o) => o.id === g.default)) c.fail(`${where}.default`, "must be the id of one of its options");
    return { id: c.id(g.id, `${where}.id`), name: c.text(g.name, `${where}.name`, 30), min, max, ...(g.default !== undefined ? { default: g.default } : {}), options };
  });
}

function readItems(c, raw, { categories, stations, groups, settings }) {
  const cats = new Set(categories.map((x) => x.id));
  const sts = new Set(stations.map((x) => x.id));
  const gs = new Set(groups.map((x) => x.id));
  return c.each(raw, "items", { max: LIMITS.items }, (it, where) => {
    if (!cats.has(it.category)) c.fail(`${where}.category`, `"${String(it.category)}" is not one of the categories`);
    if (!sts.has(it.station)) c.fail(`${where}.station`, `"${String(it.station)}" is not one of the stations`);
    let itemGroups = [];
    if (it.groups !== undefined && c.list(it.groups, `${where}.groups`, 10)) {
      itemGroups = it.groups.filter((gid) => gs.has(gid) || c.fail(`${where}.groups`, `"${String(gid)}" is not one of the modifier groups`));
    }
    let vatRate = settings.vatRate;
    if (it.vatRate !== undefined) {
      if (isVatRate(it.vatRate)) vatRate = it.vatRate;
      else c.fail(`${where}.vatRate`, "must be a VAT rate from 0 to 100 with at most two decimals");
    }
    const course = it.course === undefined ? 0 : c.int(it.course, `${where}.course`, 0, settings.courseNames.length);
    return {
      id: c.id(it.id, `${where}.id`),
      name: c.text(it.name, `${where}.name`, 40),
      category: it.category,
      price: c.int(it.price, `${where}.price`, 0, MAX_PRICE),
      vatRate,
      station: it.station,
      groups: itemGroups,
      course,
    };
  });
}

function readTables(c, raw) {
  return c.each(raw, "tables", { max: LIMITS.tables, optional: true }, (t, where) => {
    const x = c.number(t.x ?? 0, `${where}.x`, 0, 100);
    const y = c.number(t.y ?? 0, `${where}.y`, 0, 100);
    const w = c.number(t.w ?? 10, `${where}.w`, 2, 100);
    const h = c.number(t.h ?? 10, `${where}.h`, 2, 100);
    if (x + w > 100 || y + h > 100) c.fail(where, "lies partly outside the floor plan (x + w and y + h are at most 100)");
    let shape = t.shape ?? "square";
    if (!SHAPES.includes(shape)) shape = c.fail(`${where}.shape`, `must be one of ${SHAPES.join(", ")}`);
    const area = t.area === undefined ? "" : c.text(t.area, `${where}.area`, 30);
    return { id: c.id(t.id, `${where}.id`), name: c.text(t.name, `${where}.name`, 20), seats: c.int(t.seats ?? 2, `${where}.seats`, 1, 40), area, x, y, w, h, shape };
  });
}

function readStaff(c, raw) {
  return c.each(raw, "staff", { max: LIMITS.staff, optional: true }, (m, where) => {
    if (!["staff", "manager"].includes(m.role)) c.fail(`${where}.role`, 'must be "staff" or "manager"');
    if (!isPinRecord(m.pin)) c.fail(`${where}.pin`, "must be a PIN hash made by the till (a PIN itself is never stored)");
    return { id: c.id(m.id, `${where}.id`), name: c.text(m.name, `${where}.name`, 30), role: m.role, pin: m.pin };
  });
}

/**
 * Checks a venue document. Gives { ok: true, venue } with every default filled in, or
 * { ok: false, errors } with a line per problem.
 */
export function readVenue(doc) {
  const c = new Checker();
  if (!c.object(doc, "the file")) return { ok: false, errors: ["the file does not hold a venue document (a JSON object)"] };
  if (doc.format !== FORMAT) return { ok: false, errors: [`the file is not a venue file of this till (its "format" is not "${FORMAT}")`] };
  if (doc.version !== VERSION) {
    return { ok: false, errors: [Number.isInteger(doc.version) && doc.version > VERSION ? "the file was made by a newer version of the till" : `the file's "version" must be ${VERSION}`] };
  }
  const name = c.text(doc.name, "name", 60);
  const settings = readSettings(c, doc.settings);
  const stations = readStations(c, doc.stations);
  const categories = readCategories(c, doc.categories);
  const modifierGroups = readGroups(c, doc.modifierGroups);
  const items = readItems(c, doc.items, { categories, stations, groups: modifierGroups, settings });
  const tables = readTables(c, doc.tables);
  const staff = readStaff(c, doc.staff);
  if (c.errors.length) return { ok: false, errors: c.errors };
  return { ok: true, venue: { name, settings, stations, categories, modifierGroups, items, tables, staff } };
}

/** Reads the text of a venue file: JSON first, then the document. Same answer as readVenue. */
export function readVenueText(text) {
  if (typeof text !== "string") return { ok: false, errors: ["the file could not be read as text"] };
  if (text.length > MAX_BYTES) return { ok: false, errors: [`the file is larger than ${MAX_BYTES} bytes`] };
  let doc;
  try {
    doc = JSON.parse(text.replace(/^\uFEFF/, ""));
  } catch (err) {
    return { ok: false, errors: [`the file is not valid JSON (${err.message})`] };
  }
  return readVenue(doc);
}

/** The document for a checked venue, as it is saved and exported. */
export function venueDocument(venue) {
  return { format: FORMAT, version: VERSION, ...venue };
}

/** The document for a venue about to be saved, checked first: a VenueError with the sentence for staff when it cannot be used. */
export function checkedDocument(venue) {
  const doc = venueDocument(venue);
  const r = readVenue(doc);
  if (!r.ok) throw new VenueError(refusalText(r.errors));
  return doc;
}

/** The problems to list on screen: the first 20, then how many more there are. */
export function shownErrors(errors) {
  return errors.length > SHOWN_ERRORS ? [...errors.slice(0, SHOWN_ERRORS), `and ${errors.length - SHOWN_ERRORS} more`] : errors;
}

/** One sentence for staff about a refused document. */
export function refusalText(errors) {
  return `This venue data cannot be used: ${errors[0]}${errors.length > 1 ? ` (and ${errors.length - 1} more problem${errors.length > 2 ? "s" : ""})` : ""}.`;
}

/** True when the staff list has a manager, without whom nobody could change the venue again. */
export const hasManager = (venue) => venue.staff.some((m) => m.role === "manager");
