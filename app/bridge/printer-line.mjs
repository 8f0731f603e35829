// One printer's line of jobs: at most one job is at the printer at a time, the others wait their
// turn in the order they came. Two jobs sent at once never interleave on the paper, and a printer
// that stalls holds up only its own jobs.
//
// A job that cannot get its turn within waitMs, or that would wait behind maxWaiting others, is
// turned away with LineBusy: the till keeps it and sends it again.

export class LineBusy extends Error {
  constructor() {
    super('the printer is still busy with earlier jobs');
  }
}

export class PrinterLine {
  constructor({ waitMs = 10_000, maxWaiting = 20 } = {}) {
    this.waitMs = waitMs;
    this.maxWaiting = maxWaiting;
    this.waiting = [];
    this.busy = false;
  }

  // run calls start() on the job's turn; start gives {outcome, settled} (printers.mjs). The
  // result settles with outcome; the next job starts once settled has resolved.
  run(start) {
    return new Promise((resolve, reject) => {
      if (this.waiting.length >= this.maxWaiting) {
        reject(new LineBusy());
        return;
      }
      const entry = { start, resolve, reject };
      entry.timer = setTimeout(() => {
        this.waiting.splice(this.waiting.indexOf(entry), 1);
        reject(new LineBusy());
      }, this.waitMs);
      this.waiting.push(entry);
      this.next();
    });
  }

  next() {
    if (this.busy || this.waiting.length === 0) return;
    const entry = this.waiting.shift();
    clearTimeout(entry.timer);
    this.busy = true;
    let job;
    try {
      job = entry.start();
    } catch (err) {
      job = { outcome: Promise.reject(err), settled: Promise.resolve() };
    }
    job.outcome.then(entry.resolve, entry.reject);
    job.settled.then(() => {
      this.busy = false;
      this.next();
    });
  }
}
