// The outbox holds every job for the print bridge (receipts, kitchen slips, reports,
// the cash drawer) until the bridge has confirmed it. Jobs are written to the local
// database before the first attempt, so a reload of the page or a restart of the bridge
// loses nothing: the next flush sends what is still waiting, oldest first.
//
// A job the bridge could not do for a passing reason (bridge restarting, printer
// busy) waits and is tried again with a growing pause. A job the bridge refused
// outright is held for staff to retry or discard, so it never blocks the queue.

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
    this.running = null;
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
    await this.store.put(job);
    await this.changed();
    return job;
  }

  /**
   * Sends every waiting job that is due, oldest first. Stops at the first passing
   * failure: the jobs behind it would meet the same stopped bridge or printer, and
   * printing them out of order would confuse the pass. Only one flush runs at a time;
   * a call during a flush gets that flush's outcome.
   */
  flush({ force = false } = {}) {
    if (!this.running) {
      this.running = this.flushOnce(force).finally(() => {
        this.running = null;
      });
    }
    return this.running;
  }

  async flushOnce(force) {
    const outcome = { sent: 0, waiting: 0, held: 0 };
    const jobs = await this.jobs();
    let blocked = false;
    for (const job of jobs) {
      if (job.state === "held") {
        outcome.held += 1;
        continue;
      }
      if (blocked || (!force && job.nextAt > this.clock())) {
        outcome.waiting += 1;
        blocked = true;
        continue;
      }
      try {
        await this.send(job);
        await this.store.remove(job.id);
        outcome.sent += 1;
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
        if (refused) outcome.held += 1;
        else {
          outcome.waiting += 1;
          blocked = true;
        }
      }
    }
    await this.changed();
    return outcome;
  }

  /** Puts a held job back in the queue, due at once. */
  async retry(id) {
    const job = (await this.store.all()).find((j) => j.id === id);
    if (!job) return;
    await this.store.put({ ...job, state: "waiting", nextAt: 0 });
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
