// Request rules of the print bridge, and short-lived manager approvals for software updates.
//
// The bridge listens on 127.0.0.1 only, but a web page from anywhere that the till's browser
// opens could still aim requests at it (or a DNS name rebound to 127.0.0.1). So every request must
// name the bridge itself: the Host header must be localhost:<port> or 127.0.0.1:<port> with the
// bridge's own port (letter case and surrounding blanks ignored); an Origin header, when sent, must
// be http://localhost:<port> or http://127.0.0.1:<port>; a Sec-Fetch-Site header, when sent, must be
// "same-origin" or "none". Pre-flight (OPTIONS) requests are always refused, and the bridge never
// sends cross-origin headers, so no other site can read an answer.
//
// On port 80, HTTP's default, clients and browsers leave the port out of Host and Origin
// ("localhost", "http://localhost"): there the bare names are the bridge's own names too, or a
// till on port 80 could never be served.

import { randomBytes, scrypt, scryptSync, timingSafeEqual } from 'node:crypto';
import { promisify } from 'node:util';
import { MANAGER_PIN_LIMITS, PinAttempts } from '../js/pin-attempts.js';

const scryptAsync = promisify(scrypt);

// requestRefusal gives null for a request the bridge may answer, or a short reason for refusing it.
export function requestRefusal(method, headers, port) {
  if (method === 'OPTIONS') return 'pre-flight requests are not answered';
  const own = [`localhost:${port}`, `127.0.0.1:${port}`];
  if (Number(port) === 80) own.push('localhost', '127.0.0.1');
  const host = typeof headers.host === 'string' ? headers.host.trim().toLowerCase() : '';
  if (!own.includes(host)) return `request for another host (${host || 'none'})`;
  if (headers.origin !== undefined) {
    const origin = String(headers.origin).trim().toLowerCase();
    if (!own.map((h) => `http://${h}`).includes(origin)) return `request from another site (${origin})`;
  }
  if (headers['sec-fetch-site'] !== undefined) {
    const site = String(headers['sec-fetch-site']).trim().toLowerCase();
    if (site !== 'same-origin' && site !== 'none') return `cross-site request (${site})`;
  }
  return null;
}

// The manager PIN is kept in data\updater.json as "managerPin": {"scheme": "scrypt", "salt": hex,
// "hash": hex}; tools/hash-manager-pin.mjs makes the value. There is no built-in PIN: without one,
// updates cannot be approved at all.
const SCRYPT = { N: 16384, r: 8, p: 1, maxmem: 64 * 1024 * 1024 };

export function hashPin(pin, salt = randomBytes(16)) {
  const hash = scryptSync(String(pin), salt, 32, SCRYPT);
  return { scheme: 'scrypt', salt: salt.toString('hex'), hash: hash.toString('hex') };
}

export class ApprovalError extends Error {
  constructor(message, status = 403) {
    super(message);
    this.status = status;
  }
}

export const NO_PIN_MESSAGE =
  'Updates cannot be approved on this till because no manager PIN has been set. Ask Brightledge support to set one.';

const pinIsSet = (setting) => Boolean(setting) && setting.scheme === 'scrypt' &&
  /^[0-9a-f]{32,}$/.test(setting.salt ?? '') && /^[0-9a-f]{64}$/.test(setting.hash ?? '');

// The hash is worked out on one of Node's background threads, one PIN at a time (see Approvals),
// never on the thread that answers the till's requests: scrypt keeps a core busy for a while.
async function pinMatches(pin, setting) {
  const actual = await scryptAsync(String(pin), Buffer.from(setting.salt, 'hex'), 32, SCRYPT);
  return timingSafeEqual(actual, Buffer.from(setting.hash, 'hex'));
}

const clockTime = (ms) => new Date(ms).toTimeString().slice(0, 5);

// Approvals hands out one-use tokens after a correct manager PIN. A token lasts ttlMs (two
// minutes by default), enough to confirm the update screen, and is gone once used. PINs are
// checked one at a time and guessing is slowed down and locked out (MANAGER_PIN_LIMITS); onLock
// hears of a lock-out.
export class Approvals {
  constructor({ ttlMs = 120_000, now = () => Date.now(), attempts = new PinAttempts({ limits: MANAGER_PIN_LIMITS, now }), onLock = () => {} } = {}) {
    this.ttlMs = ttlMs;
    this.now = now;
    this.tokens = new Map();
    this.attempts = attempts;
    this.onLock = onLock;
    this.checking = false;
  }

  async issue(pin, pinSetting) {
    if (typeof pin !== 'string' || pin === '') throw new ApprovalError('Enter the manager PIN.');
    if (!pinIsSet(pinSetting)) throw new ApprovalError(NO_PIN_MESSAGE);
    if (this.attempts.locked) {
      throw new ApprovalError(`Too many wrong manager PINs: PIN entry is locked until ${clockTime(this.attempts.until)}. Try again then.`, 429);
    }
    const wait = this.attempts.wait();
    if (wait) {
      const seconds = Math.ceil(wait / 1000);
      throw new ApprovalError(`Too many wrong manager PINs. Wait ${seconds} second${seconds === 1 ? '' : 's'}, then try again.`, 429);
    }
    if (this.checking) throw new ApprovalError('The last PIN is still being checked. Try again in a moment.', 429);
    this.checking = true;
    let right;
    try {
      right = await pinMatches(pin, pinSetting);
    } finally {
      this.checking = false;
    }
    if (!right) {
      if (this.attempts.failed()) this.onLock(this.attempts.until);
      throw new ApprovalError('That manager PIN is not right.');
    }
    this.attempts.succeeded();
    this.prune();
    const token = randomBytes(24).toString('hex');
    const expiresAt = this.now() + this.ttlMs;
    this.tokens.set(token, expiresAt);
    return { token, expiresAt };
  }

  // take uses up a token: true when it was issued, is unexpired and was not used before.
  take(token) {
    this.prune();
    if (typeof token !== 'string' || !this.tokens.has(token)) return false;
    this.tokens.delete(token);
    return true;
  }

  prune() {
    const t = this.now();
    for (const [token, expiresAt] of this.tokens) if (expiresAt <= t) this.tokens.delete(token);
  }
}
