// The venue file: the venue's own menu, staff and tables, kept as data\venue.json under the
// install root and read and written by the till page through GET and PUT /api/venue. The
// document and its check are those of the till page (js/venue-format.js), so both refuse the
// same files.
//
// A save needs a manager of the venue as it stands to approve with their PIN (the first save,
// when the venue has no manager yet, is approved by the manager it sets up). Saves replace the
// file whole (a ".tmp" beside it, flushed, renamed over it) and also keep it as
// data\venue.last-good.json. A venue file that was damaged (by hand or by a disk) is refused
// with a sentence naming the problem; the last good copy is used instead and the damaged file
// is left as it is for whoever mends it.
//
// Reads and saves run one at a time, so PIN checks never pile up: a burst of guesses waits its
// turn and, after a few wrong PINs, the growing delays of PinAttempts.

import { readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { PinAttempts, STAFF_PIN_LIMITS } from '../js/pin-attempts.js';
import { verifyPin } from '../js/pin.js';
import { hasManager, MAX_BYTES, readVenue, readVenueText, refusalText, venueDocument } from '../js/venue-format.js';
import { atomicWrite, recordText } from './files.mjs';

export class VenueRefusal extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const FILE = 'data\\venue.json';

async function readIfThere(path) {
  let text;
  try {
    text = await readFile(path, 'utf8');
  } catch (err) {
    if (err.code === 'ENOENT') return null;
    throw err;
  }
  const info = await stat(path).catch(() => null);
  return { text, savedAt: info ? info.mtime.toISOString() : null };
}

export class VenueStore {
  // root: the install root (BL_EPOS_ROOT), or '' when the bridge was started without one.
  constructor({ root, log = () => {}, attempts = new PinAttempts({ limits: STAFF_PIN_LIMITS }) }) {
    this.file = root ? join(root, 'data', 'venue.json') : '';
    this.good = root ? join(root, 'data', 'venue.last-good.json') : '';
    this.log = log;
    this.attempts = attempts;
    this.queue = Promise.resolve();
  }

  serial(fn) {
    const run = this.queue.then(fn, fn);
    this.queue = run.catch(() => {});
    return run;
  }

  needRoot() {
    if (!this.file) throw new VenueRefusal(503, 'This till was started without its install folder, so it has no venue file.');
  }

  // current gives { venue, savedAt, from, warning }: from is "file", "last-good" or "none"
  // (venue null). A damaged file without a good copy gives venue null and a warning.
  async current() {
    const main = await readIfThere(this.file);
    const good = await readIfThere(this.good);
    const fromGood = (why) => {
      const g = good ? readVenueText(good.text) : null;
      if (g?.ok) return { venue: g.venue, savedAt: good.savedAt, from: 'last-good', warning: `${why} The till is using the last good copy, saved ${good.savedAt}.` };
      return { venue: null, savedAt: null, from: 'none', damaged: true, warning: `${why} There is no good copy to use: import a venue file on the manager screen.` };
    };
    if (!main) return good ? fromGood(`The venue file (${FILE}) is missing.`) : { venue: null, savedAt: null, from: 'none', warning: '' };
    const r = readVenueText(main.text);
    if (r.ok) {
      // A file mended or edited by hand that reads well becomes the good copy.
      if (!good || good.text !== main.text) await atomicWrite(this.good, main.text);
      return { venue: r.venue, savedAt: main.savedAt, from: 'file', warning: '' };
    }
    this.log(`venue file refused: ${r.errors[0]}`);
    return fromGood(`The venue file (${FILE}) is damaged: ${r.errors[0]}.`);
  }

  read() {
    return this.serial(async () => {
      this.needRoot();
      const c = await this.current();
      return { ok: true, doc: c.venue ? venueDocument(c.venue) : null, savedAt: c.savedAt, from: c.from, damaged: c.damaged === true, warning: c.warning };
    });
  }

  save(doc, approval) {
    return this.serial(async () => {
      this.needRoot();
      const r = readVenue(doc);
      if (!r.ok) throw new VenueRefusal(400, `Nothing was saved. ${refusalText(r.errors)}`);
      if (!hasManager(r.venue)) throw new VenueRefusal(400, 'Nothing was saved: the venue needs at least one manager, or nobody could change it again.');
      const text = recordText(venueDocument(r.venue));
      if (Buffer.byteLength(text) > MAX_BYTES) throw new VenueRefusal(413, `Nothing was saved: the venue data is larger than ${MAX_BYTES} bytes.`);
      const now = await this.current();
      // Until the venue has a manager, the manager the new data sets up approves it.
      const judge = now.venue && hasManager(now.venue) ? now.venue : r.venue;
      const manager = await this.approve(judge, approval);
      await atomicWrite(this.file, text);
      await atomicWrite(this.good, text);
      const saved = await stat(this.file);
      this.log(`venue file saved, approved by ${manager.name}: ${r.venue.items.length} items, ${r.venue.staff.length} staff, ${r.venue.tables.length} tables`);
      return { ok: true, savedAt: saved.mtime.toISOString() };
    });
  }

  async approve(venue, approval) {
    const refusal = this.attempts.refusal();
    if (refusal) throw new VenueRefusal(429, `Nothing was saved. ${refusal}`);
    const member = venue.staff.find((m) => m.id === approval?.staffId && m.role === 'manager');
    const right = member ? await verifyPin(String(approval.pin ?? ''), member.pin) : false;
    if (!right) {
      this.attempts.failed();
      this.log('venue file not saved: the manager PIN was not right');
      throw new VenueRefusal(403, 'That manager PIN is not right, so nothing was saved.');
    }
    this.attempts.succeeded();
    return member;
  }
}

// venueEndpoints gives the till-page endpoints of the venue file, in the bridge's handler form.
export function venueEndpoints(store) {
  return {
    'GET /api/venue': async () => [200, await store.read()],
    'PUT /api/venue': async (body) => [200, await store.save(body.doc, body.approval)],
  };
}
