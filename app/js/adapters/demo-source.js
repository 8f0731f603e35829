// The demo venue as a data source: the menu and floor plan of menu/demo-venue.js, kept on
// this till. Changes a manager makes (the first manager set up, menu edits, an imported
// file) are kept in the till's local database, so a demo till can be tried out fully
// without a venue file.

import { demoVenue } from "../menu/demo-venue.js";
import { readVenue, venueDocument, checkedDocument, refusalText } from "../venue-format.js";

const KEY = "demoVenue";

/**
 * The demo venue as a venue document, with the till's kitchen stations (from config.js);
 * an item whose station is not one of them goes to the first one.
 */
export function demoDocument(stations) {
  const ids = new Set(stations.map((s) => s.id));
  return venueDocument({
    name: demoVenue.name,
    settings: demoVenue.settings,
    stations: stations.map((s) => ({ id: s.id, name: s.name, printer: s.printer === true })),
    categories: demoVenue.categories,
    modifierGroups: demoVenue.modifierGroups,
    items: demoVenue.items.map((i) => (ids.has(i.station) ? i : { ...i, station: stations[0].id })),
    tables: demoVenue.tables,
    staff: [],
  });
}

/** The demo venue, checked and ready to use: where a till starts before it has its own data. */
export const demoStart = (stations) => readVenue(demoDocument(stations)).venue;

export class DemoSource {
  /** store: the local database's meta table (get and put by key). */
  constructor({ store, stations, now = () => new Date().toISOString() }) {
    this.kind = "demo";
    this.label = "The demo venue, kept on this till";
    this.store = store;
    this.stations = stations;
    this.now = now;
  }

  seed() {
    return demoStart(this.stations);
  }

  /** { venue, savedAt, warning } */
  async load() {
    const row = await this.store.get(KEY);
    if (!row) return { venue: this.seed(), savedAt: null, warning: "" };
    const r = readVenue(row.doc);
    if (r.ok) return { venue: r.venue, savedAt: row.savedAt, warning: "" };
    return { venue: this.seed(), savedAt: null, warning: `The demo venue's saved changes could not be used, so it starts afresh. ${refusalText(r.errors)}` };
  }

  /** Saves a venue; the page has checked the manager's approval. Gives { savedAt }. */
  async save(venue) {
    const doc = checkedDocument(venue);
    const savedAt = this.now();
    await this.store.put({ key: KEY, doc, savedAt });
    return { savedAt };
  }
}
