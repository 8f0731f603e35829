// The venue-local data file as a data source: data\venue.json of the install root, read
// and written through the print bridge (GET and PUT /api/venue). The bridge checks a
// manager's PIN before it saves, replaces the file whole, and keeps the last good copy.
//
// The page keeps its own copy of the last file it read, in the local database, so a
// reload while the bridge restarts still has the venue's menu, staff and tables.

import { readVenue, checkedDocument, refusalText, VenueError } from "../venue-format.js";
import { demoStart } from "./demo-source.js";

const KEY = "venueFileCopy";

export class FileSource {
  /**
   * bridge: { venue(), saveVenue(doc, approval) } of bridge-client.js; store: the local
   * database's meta table; stations: for the starting menu when there is no file yet.
   */
  constructor({ bridge, store, stations }) {
    this.kind = "venue-file";
    this.label = "The venue file (data\\venue.json)";
    this.bridge = bridge;
    this.store = store;
    this.stations = stations;
  }

  async kept(why) {
    const row = await this.store.get(KEY);
    const r = row ? readVenue(row.doc) : null;
    if (r?.ok) return { venue: r.venue, savedAt: row.savedAt, warning: `${why} The till is using the copy of the venue file it read at ${row.readAt}.` };
    return { venue: demoStart(this.stations), savedAt: null, warning: `${why} The till is showing the demo menu until it can read the venue file.` };
  }

  /** { venue, savedAt, warning, fresh }: fresh when there is no venue file yet. */
  async load() {
    let answer;
    try {
      answer = await this.bridge.venue();
    } catch (err) {
      return this.kept(err.message);
    }
    if (!answer.doc && answer.damaged) return this.kept(answer.warning);
    if (!answer.doc) {
      // No file yet: the demo menu is the starting point, saved as the file once a manager is set up.
      return { venue: demoStart(this.stations), savedAt: null, warning: answer.warning ?? "", fresh: true };
    }
    const r = readVenue(answer.doc);
    if (!r.ok) return this.kept(refusalText(r.errors));
    await this.store.put({ key: KEY, doc: answer.doc, savedAt: answer.savedAt ?? null, readAt: new Date().toISOString() });
    return { venue: r.venue, savedAt: answer.savedAt ?? null, warning: answer.warning ?? "", fresh: false };
  }

  /** Saves a venue with a manager's approval { staffId, pin }. Gives { savedAt }. */
  async save(venue, approval) {
    const doc = checkedDocument(venue);
    let answer;
    try {
      answer = await this.bridge.saveVenue(doc, approval);
    } catch (err) {
      throw new VenueError(err.message);
    }
    await this.store.put({ key: KEY, doc, savedAt: answer.savedAt, readAt: new Date().toISOString() });
    return { savedAt: answer.savedAt };
  }
}
