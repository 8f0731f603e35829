// The till page's PIN check for signing in and for manager approvals: the PIN against the
// member's salted hash, with the staff limits of PinAttempts. The count of wrong PINs is kept
// in the page's storage, so reloading the page does not start the count again.

import { PinAttempts, STAFF_PIN_LIMITS } from "./pin-attempts.js";
import { verifyPin } from "./pin.js";

const KEY = "brightledge-pin-attempts";

export class PinGate {
  constructor({ storage = globalThis.localStorage, now = () => Date.now() } = {}) {
    this.storage = storage;
    let kept = {};
    try {
      kept = JSON.parse(storage?.getItem(KEY) ?? "{}") ?? {};
    } catch {
      kept = {};
    }
    this.attempts = new PinAttempts({ limits: STAFF_PIN_LIMITS, now, failures: kept.failures, until: kept.until });
  }

  keep() {
    try {
      this.storage?.setItem(KEY, JSON.stringify(this.attempts.snapshot()));
    } catch {
      // Storage full or switched off: the count still holds while the page is open.
    }
  }

  /** { ok, message }: message is the sentence for staff when the PIN is refused. */
  async check(member, pin) {
    const wait = this.attempts.refusal();
    if (wait) return { ok: false, message: wait };
    const ok = Boolean(member) && (await verifyPin(pin, member.pin));
    if (ok) this.attempts.succeeded();
    else this.attempts.failed();
    this.keep();
    return ok ? { ok: true, message: "" } : { ok: false, message: this.attempts.refusal() || "That PIN is not right." };
  }
}
