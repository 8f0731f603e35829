// The outbox holds every job for the print bridge (receipts, kitchen slips, reports,
// the cash drawer) until the bridge has confirmed it. Jobs are written to the local
// database before the first attempt, so a reload of the page or a restart of the bridge
// loses nothing: the next flush sends what is still waiting.
//
// Each job gets its id when it is made, and the bridge prints an id only once. So a job
// whose answer was lost (the page's time limit, a reload, a bridge restart) is simply sent
// again: the bridge answers with what became of it the first time.
//
// Each printer has its own queue: jobs for one printer go out one at a time, oldest first,
// and a receipt printer that is out of paper does not hold up the kitchen's tickets. The
// cash drawer hangs on the receipt printer, so its jobs queue there.
//
// A job the bridge could not do for a passing reason (bridge restarting, printer
// busy) waits and is tried again with a growing pause, and the jobs behind it on the same
// printer wait with it. A job the bridge refused outright is held for staff to retry or
// discard, so it never blocks its queue.

export const FIRST_RETRY_MS = 2000;
export const LONGEST_RETRY_MS = 60000;

/** Thrown by a sender for a job that trying again will not fix. */
export class RefusedJob extends Error {
  constructor(message) {
    super(message);
    this.name = "RefusedJob";
  }
}

export function retryDelay(attempts) {
  return Math.min(LONGEST_RETRY_MS, FIRST_RETRY_MS * 2 ** Math.max(0, attempts - 1));
}

/** The printer whose queue a job is in: "receipt" or "kitchen". */
export function printerOf(job) {
  if (job.printer) return job.printer;
  return job.kind === "print" && job.payload?.target === "kitchen" ? "kitchen" : "receipt";
}

/** An in-memory store with the same four calls as the browser's database store. */
export class MemoryStore {
  constructor() {
    this.rows = new Map();
  }
  async all() {
    return [...this.rows.values()].map((r) => structuredClone(r));
  }
  async put(row) {
    this.rows.set(row.id, structuredClone(row));
  }
  async remove(id) {
    this.rows.delete(id);
  }
}

// Every job goes to one of the bridge's two printers.
const PRINTERS = ["receipt", "kitchen"];

export class Outbox {
  /**
   * store: all() / put(row) / remove(id), each giving a promise.
   * send(job): resolves when the bridge has done the job, rejects otherwise.
   * clock(): milliseconds now. newId(): a unique id.
   */
  constructor({ store, send, clock = () => Date.now(), newId }) {
    this.store = store;
    this.send = send;
    this.clock = clock;
    this.newId = newId;
    this.running = new Map(); // printer -> the flush of its queue under way
    this.lastFlush = null;
    this.added = 0; // counts jobs made due, so a flush notices one added while it looks
    this.listeners = new Set();
  }

  onChange(fn) {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  async changed() {
    const jobs = await this.jobs();
    for (const fn of this.listeners) fn(jobs);
  }

  /** Every job still to do, oldest first. */
  async jobs() {
    const rows = await this.store.all();
    return rows.sort((a, b) => a.seq - b.seq);
  }

  async enqueue(kind, payload, label) {
    const rows = await this.store.all();
    const seq = rows.reduce((m, r) => Math.max(m, r.seq), 0) + 1;
    const job = {
      id: this.newId(),
      seq,
      kind,
      label: label ?? kind,
      payload,
      createdAt: new Date(this.clock()).toISOString(),
      attempts: 0,
      nextAt: 0,
      state: "waiting",
      lastError: null,
    };
    job.printer = printerOf(job);
    await this.store.put(job);
    this.added += 1;
    await this.changed();
    return job;
  }

  /**
   * Sends the waiting jobs that are due, each printer's queue on its own; with printer, only
   * that printer's. Gives the outcome { sent, waiting, held } over the queues flushed. A
   * queue is never flushed twice at once: a call while one runs shares it, and a call while
   * the same flushes run gets the same outcome promise.
   */
  flush({ force = false, printer } = {}) {
    const parts = (printer ? [printer] : PRINTERS).map((p) => this.flushPrinter(p, force));
    const last = this.lastFlush;
    if (last && last.parts.length === parts.length && last.parts.every((part, i) => part === parts[i])) return last.outcome;
    const outcome = Promise.all(parts).then((all) =>
      all.reduce((a, b) => ({ sent: a.sent + b.sent, waiting: a.waiting + b.waiting, held: a.held + b.held })));
    this.lastFlush = { parts, outcome };
    return outcome;
  }

  flushPrinter(printer, force) {
    if (!this.running.has(printer)) this.running.set(printer, this.flushQueue(printer, force));
    return this.running.get(printer);
  }

  /**
   * Goes through one printer's queue, oldest first, until a passing failure: the jobs
   * behind it would meet the same stopped bridge or printer, and printing them out of order
   * would confuse the pass. Jobs added meanwhile are taken too: the flush ends only when a
   * look at the queue found nothing due and nothing was added during that look.
   */
  async flushQueue(printer, force) {
    let sent = 0;
    let waiting = 0;
    let held = 0;
    let touched = false;
    try {
      for (;;) {
        const added = this.added;
        const all = (await this.jobs()).filter((j) => printerOf(j) === printer);
        const queue = all.filter((j) => j.state !== "held");
        held = all.length - queue.length;
        const job = queue[0];
        if (!job) {
          if (this.added !== added) continue;
          break;
        }
        if (!force && job.nextAt > this.clock()) {
          waiting = queue.length;
          break;
        }
        touched = true;
        try {
          await this.send(job);
          await this.store.remove(job.id);
          sent += 1;
        } catch (err) {
          const attempts = job.attempts + 1;
          const refused = err instanceof RefusedJob;
          await this.store.put({
            ...job,
            attempts,
            state: refused ? "held" : "waiting",
            nextAt: refused ? 0 : this.clock() + retryDelay(attempts),
            lastError: String(err?.message ?? err),
          });
          if (!refused) {
            waiting = queue.length;
            held = all.length - queue.length;
            break;
          }
        }
      }
    } finally {
      // Given up in the same turn as the last look, so a job added after it starts a new flush.
      this.running.delete(printer);
    }
    if (touched) await this.changed();
    return { sent, waiting, held };
  }

  /** Puts a held job back in the queue, due at once. */
  async retry(id) {
    const job = (await this.store.all()).find((j) => j.id === id);
    if (!job) return;
    await this.store.put({ ...job, state: "waiting", nextAt: 0 });
    this.added += 1;
    await this.changed();
  }

  async discard(id) {
    await this.store.remove(id);
    await this.changed();
  }

  /** When the next waiting job falls due, or null when nothing waits. */
  async nextDue() {
    const waiting = (await this.jobs()).filter((j) => j.state === "waiting");
    return waiting.length ? Math.min(...waiting.map((j) => j.nextAt)) : null;
  }
}
