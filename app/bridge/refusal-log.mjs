// Refused requests go into the bridge's log as a summary: the first one in full, then, once a
// minute while more keep coming, how many more there were and the latest of them. A web page or
// program hammering the bridge thus cannot push the useful history out of the log.

export class RefusalLog {
  constructor(log, { windowMs = 60_000 } = {}) {
    this.log = log;
    this.windowMs = windowMs;
    this.window = null; // {count, latest, timer} while refusals are being counted
  }

  note(method, url, reason) {
    const what = `${method} ${String(url).slice(0, 200)}: ${reason}`;
    if (this.window) {
      this.window.count += 1;
      this.window.latest = what;
      return;
    }
    this.log(`refused ${what}`);
    this.open();
  }

  open() {
    this.window = { count: 0, latest: '', timer: setTimeout(() => this.close(), this.windowMs) };
    this.window.timer.unref();
  }

  // close ends the minute: a summary when more came, and another minute of counting after it.
  close() {
    const { count, latest, timer } = this.window;
    clearTimeout(timer);
    this.window = null;
    if (count === 0) return;
    this.log(`refused ${count} more request${count === 1 ? '' : 's'} in the last minute (the latest: ${latest})`);
    this.open();
  }

  // flush writes what is counted so far (the bridge is ending).
  flush() {
    if (!this.window) return;
    this.close();
    if (this.window) {
      clearTimeout(this.window.timer);
      this.window = null;
    }
  }
}
