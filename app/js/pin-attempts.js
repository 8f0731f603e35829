// Limits on guessing PINs: after a few wrong PINs in a row, each further try waits longer
// (growing delays up to a lock-out of five minutes), so a 4-digit PIN cannot be found by
// trying them all. A right PIN clears the count. Used by the till page for signing in and
// approvals, and by the print bridge for saving the venue file.

export const FREE_TRIES = 3;
export const FIRST_WAIT_MS = 5_000;
export const LONGEST_WAIT_MS = 5 * 60_000;

export class PinAttempts {
  /** failures and until carry a count over from before (the till page keeps it over a reload). */
  constructor({ now = () => Date.now(), failures = 0, until = 0 } = {}) {
    this.now = now;
    this.failures = Number.isInteger(failures) && failures > 0 ? failures : 0;
    this.until = Number.isFinite(until) ? Math.min(until, now() + LONGEST_WAIT_MS) : 0;
  }

  snapshot() {
    return { failures: this.failures, until: this.until };
  }

  /** Milliseconds until the next try is allowed; 0 when it is allowed now. */
  wait() {
    return Math.max(0, this.until - this.now());
  }

  /** The sentence for staff while they must wait, or "" when they may try. */
  refusal() {
    const ms = this.wait();
    if (!ms) return "";
    const s = Math.ceil(ms / 1000);
    return `Too many wrong PINs. Try again in ${s < 60 ? `${s} seconds` : `${Math.ceil(s / 60)} minutes`}.`;
  }

  failed() {
    this.failures += 1;
    if (this.failures >= FREE_TRIES) {
      const wait = Math.min(LONGEST_WAIT_MS, FIRST_WAIT_MS * 2 ** (this.failures - FREE_TRIES));
      this.until = this.now() + wait;
    }
  }

  succeeded() {
    this.failures = 0;
    this.until = 0;
  }
}
