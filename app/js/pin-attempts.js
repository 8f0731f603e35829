// Limits on guessing PINs, so a 4-digit PIN cannot be found by trying them all while someone
// who mistypes twice notices nothing. The first wrong PINs in a row are free; after that each
// wrong PIN makes the next try wait longer (the wait doubles), up to a longest wait or, where
// the limits have one, a lock-out after so many wrong PINs; every further wrong PIN after a
// lock-out locks it again. Only a right PIN clears the count.
//
// Staff PINs (the default): 3 free, then 5 s, 10 s, 20 s ... up to 5 minutes. Used by the till
// page for signing in and approvals, and by the print bridge for saving the venue file.
// The manager PIN that approves software updates on the bridge: 3 free, then 1 s, 2 s, 4 s ...,
// and the tenth wrong PIN locks PIN entry for 15 minutes, so guessing it takes months.

export const STAFF_PIN_LIMITS = Object.freeze({ freeTries: 3, firstWaitMs: 5_000, longestWaitMs: 5 * 60_000 });
export const MANAGER_PIN_LIMITS = Object.freeze({ freeTries: 3, firstWaitMs: 1_000, lockAfter: 10, lockMs: 15 * 60_000 });

// waitAfter gives the wait (ms) that the given count of wrong PINs in a row earns: 0 while free.
function waitAfter(failures, { freeTries, firstWaitMs, longestWaitMs = Infinity, lockAfter = Infinity, lockMs = 0 }) {
  if (failures >= lockAfter) return lockMs;
  if (failures < freeTries) return 0;
  return Math.min(longestWaitMs, firstWaitMs * 2 ** (failures - freeTries));
}

// The longest wait the limits can give: the lock-out where they have one, else the longest delay.
const longestWait = ({ longestWaitMs = Infinity, lockAfter = Infinity, lockMs = 0 }) =>
  (lockAfter < Infinity ? lockMs : longestWaitMs);

export class PinAttempts {
  /** failures and until carry a count over from before (the till page keeps it over a reload);
   *  a kept until never waits longer than the limits could have made it. */
  constructor({ limits = STAFF_PIN_LIMITS, now = () => Date.now(), failures = 0, until = 0 } = {}) {
    this.limits = limits;
    this.now = now;
    this.failures = Number.isInteger(failures) && failures > 0 ? failures : 0;
    this.until = Number.isFinite(until) ? Math.min(until, now() + longestWait(limits)) : 0;
  }

  snapshot() {
    return { failures: this.failures, until: this.until };
  }

  /** Milliseconds until the next try is allowed; 0 when it is allowed now. */
  wait() {
    return Math.max(0, this.until - this.now());
  }

  /** True while the wait is a lock-out rather than one of the growing delays. */
  get locked() {
    return this.wait() > 0 && this.failures >= (this.limits.lockAfter ?? Infinity);
  }

  /** The sentence for staff while they must wait, or "" when they may try. */
  refusal() {
    const ms = this.wait();
    if (!ms) return "";
    const s = Math.ceil(ms / 1000);
    return `Too many wrong PINs. Try again in ${s < 60 ? `${s} seconds` : `${Math.ceil(s / 60)} minutes`}.`;
  }

  /** Counts a wrong PIN; true when it has just locked PIN entry. */
  failed() {
    this.failures += 1;
    const wait = waitAfter(this.failures, this.limits);
    if (wait) this.until = this.now() + wait;
    return this.failures >= (this.limits.lockAfter ?? Infinity);
  }

  succeeded() {
    this.failures = 0;
    this.until = 0;
  }
}
