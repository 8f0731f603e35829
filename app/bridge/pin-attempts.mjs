// Limits guessing of the manager PIN. Three wrong PINs in a row are allowed at once; after that
// each wrong PIN makes the next wait longer (1 s, 2 s, 4 s ... ), and the tenth locks PIN entry
// for 15 minutes. After a lock-out every further wrong PIN locks it again; only the right PIN
// starts the count afresh. A 4-digit PIN thus takes months to guess instead of minutes, while a
// manager who mistypes twice notices nothing.

export const PIN_LIMITS = { freeTries: 3, firstDelayMs: 1_000, lockAfter: 10, lockMs: 15 * 60_000 };

export class PinAttempts {
  constructor({ limits = PIN_LIMITS, now = () => Date.now() } = {}) {
    this.limits = limits;
    this.now = now;
    this.wrong = 0;
    this.until = 0;
    this.locked = false;
  }

  // refusal gives null when a PIN may be checked now, else {until (ms), locked}.
  refusal() {
    return this.until > this.now() ? { until: this.until, locked: this.locked } : null;
  }

  // failed counts a wrong PIN; it gives true when PIN entry has just been locked.
  failed() {
    const { freeTries, firstDelayMs, lockAfter, lockMs } = this.limits;
    this.wrong = Math.min(this.wrong + 1, lockAfter);
    this.locked = this.wrong >= lockAfter;
    if (this.locked) this.until = this.now() + lockMs;
    else if (this.wrong >= freeTries) this.until = this.now() + firstDelayMs * 2 ** (this.wrong - freeTries);
    return this.locked;
  }

  succeeded() {
    this.wrong = 0;
    this.until = 0;
    this.locked = false;
  }
}
