// The print bridge's log: bridge/logs/bridge.log in the release folder, one line per event, an
// ISO 8601 UTC time, a blank and the text. Every line also goes to standard output, which the
// supervisor keeps in the install root's data\logs\bridge.log. Once the file passes 2,000,000
// bytes it is set aside as bridge.log.old (replacing an older one) and a new file begins.
//
// Writes are synchronous: the bridge logs little, and a line must be on disk before the process
// ends itself after an update switch.

import { appendFileSync, mkdirSync, renameSync, statSync } from 'node:fs';
import { join } from 'node:path';

export const LOG_LIMIT = 2_000_000;

export class BridgeLog {
  constructor(dir, { stdout = process.stdout } = {}) {
    this.dir = dir;
    this.path = join(dir, 'bridge.log');
    this.stdout = stdout;
    this.fileBroken = false;
  }

  rotate() {
    try {
      if (statSync(this.path).size > LOG_LIMIT) renameSync(this.path, `${this.path}.old`);
    } catch {
      // No log yet, or it cannot be set aside now: it is tried again on the next line.
    }
  }

  line(text) {
    const line = `${new Date().toISOString()} ${text}\n`;
    try {
      this.stdout.write(line);
    } catch {
      // Standard output may be closed; the file still gets the line.
    }
    try {
      this.rotate();
      mkdirSync(this.dir, { recursive: true });
      appendFileSync(this.path, line);
      this.fileBroken = false;
    } catch (err) {
      if (!this.fileBroken) {
        this.fileBroken = true;
        try { this.stdout.write(`${new Date().toISOString()} the log file cannot be written: ${err.message}\n`); } catch {}
      }
    }
  }
}
