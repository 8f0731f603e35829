// Signing out after an idle time the venue sets, so a till left alone is never left
// signed in. Any touch, click or key counts as activity.

export class IdleWatch {
  /** minutes: 0 for never. onIdle is called once each time the limit passes. */
  constructor({ minutes, onIdle, now = () => Date.now() }) {
    this.limitMs = minutes > 0 ? minutes * 60_000 : 0;
    this.onIdle = onIdle;
    this.now = now;
    this.last = now();
    this.fired = false;
  }

  poke() {
    this.last = this.now();
    this.fired = false;
  }

  /** Checks the clock; the page calls this every few seconds. */
  check() {
    if (!this.limitMs || this.fired) return false;
    if (this.now() - this.last < this.limitMs) return false;
    this.fired = true;
    this.onIdle();
    return true;
  }
}
