// The print jobs the bridge has delivered, by the id the till page gave each job when it made it.
// The page sends a job again whenever it did not hear the outcome (its time limit passed, the page
// was reloaded, the bridge restarted), so the bridge must print each id once:
//   - an id delivered before is answered with that first outcome, without printing;
//   - an id whose delivery is still running joins that attempt and gets its outcome;
//   - an id whose attempt failed is tried again: a failed attempt delivered nothing to keep.
// Delivered ids are kept in a small file (compact JSON, replaced whole), so a restart of the bridge
// or an update to a new release does not print them again: the newest 2000, for two days. A job
// whose delivery was cut off by the bridge ending is printed again rather than lost.

import { readFile } from 'node:fs/promises';
import { atomicWrite } from './files.mjs';

export const JOB_ID = /^[A-Za-z0-9_-]{8,80}$/;

export class JobLedger {
  constructor({ file, keep = 2000, keepMs = 2 * 24 * 3600_000, now = () => Date.now(), log = () => {} }) {
    this.file = file;
    this.keep = keep;
    this.keepMs = keepMs;
    this.now = now;
    this.log = log;
    this.done = new Map(); // id -> {at, target, bytes}, oldest first
    this.running = new Map(); // id -> the attempt's promise
    this.saved = Promise.resolve();
    this.pending = null;
  }

  async load() {
    let text;
    try {
      text = await readFile(this.file, 'utf8');
    } catch (err) {
      if (err.code !== 'ENOENT') this.log(`printed jobs: ${this.file} could not be read (${err.message}); starting without it`);
      return;
    }
    try {
      const { jobs } = JSON.parse(text);
      for (const [id, at, target, bytes] of jobs) {
        if (JOB_ID.test(id) && Number.isFinite(at)) this.done.set(id, { at, target, bytes });
      }
    } catch (err) {
      this.log(`printed jobs: ${this.file} is damaged (${err.message}); starting without it`);
    }
    this.prune();
  }

  // submit gives the outcome of job id as {at, target, bytes, repeat}. deliver() does the job
  // and gives {bytes}; it is called only when the id was neither delivered nor is running.
  submit(id, target, deliver) {
    const first = this.done.get(id);
    if (first) return Promise.resolve({ ...first, repeat: true });
    const running = this.running.get(id);
    if (running) return running.then((outcome) => ({ ...outcome, repeat: true }));
    const attempt = (async () => {
      try {
        const { bytes } = await deliver();
        const entry = { at: this.now(), target, bytes };
        this.done.set(id, entry);
        await this.save();
        return { ...entry, repeat: false };
      } finally {
        this.running.delete(id);
      }
    })();
    this.running.set(id, attempt);
    return attempt;
  }

  // save writes the file; changes made while a write is running go into the next one.
  save() {
    if (!this.pending) {
      this.pending = this.saved.then(async () => {
        this.pending = null;
        this.prune();
        const jobs = [...this.done].map(([id, e]) => [id, e.at, e.target, e.bytes]);
        try {
          await atomicWrite(this.file, JSON.stringify({ jobs }));
        } catch (err) {
          this.log(`printed jobs could not be recorded in ${this.file} (${err.message}); a job printed now may print again after a restart`);
        }
      });
      this.saved = this.pending;
    }
    return this.pending;
  }

  // flushed resolves once every change so far is on disk (or its write failed).
  flushed() {
    return this.pending ?? this.saved;
  }

  prune() {
    const oldest = this.now() - this.keepMs;
    for (const [id, e] of this.done) {
      if (e.at >= oldest && this.done.size <= this.keep) break;
      this.done.delete(id);
    }
  }
}
