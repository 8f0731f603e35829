// Staff PINs. A PIN is never kept: only a salted PBKDF2-SHA-256 hash of it, made and
// checked with the Web Crypto functions, which the till page and Node.js (the print bridge)
// both have, so both sides read the same records:
//   { "scheme": "pbkdf2-sha256", "iterations": 100000, "salt": <32 hex>, "hash": <64 hex> }

export const SCHEME = "pbkdf2-sha256";
export const ITERATIONS = 100_000;
const MIN_ITERATIONS = 10_000;
const MAX_ITERATIONS = 2_000_000;

/** PINs are 4 to 8 digits. */
export const isPinText = (pin) => typeof pin === "string" && /^\d{4,8}$/.test(pin);

export function isPinRecord(rec) {
  return Boolean(rec) && typeof rec === "object" && rec.scheme === SCHEME &&
    Number.isInteger(rec.iterations) && rec.iterations >= MIN_ITERATIONS && rec.iterations <= MAX_ITERATIONS &&
    typeof rec.salt === "string" && /^[0-9a-f]{32,128}$/.test(rec.salt) && rec.salt.length % 2 === 0 &&
    typeof rec.hash === "string" && /^[0-9a-f]{64}$/.test(rec.hash);
}

const hex = (bytes) => [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
const unhex = (text) => Uint8Array.from(text.match(/../g), (h) => parseInt(h, 16));

async function derive(pin, salt, iterations) {
  const key = await crypto.subtle.importKey("raw", new TextEncoder().encode(pin), "PBKDF2", false, ["deriveBits"]);
  const bits = await crypto.subtle.deriveBits({ name: "PBKDF2", hash: "SHA-256", salt, iterations }, key, 256);
  return hex(new Uint8Array(bits));
}

/** The record of a new PIN, with a fresh random salt. */
export async function hashPin(pin, { iterations = ITERATIONS, salt = crypto.getRandomValues(new Uint8Array(16)) } = {}) {
  if (!isPinText(pin)) throw new RangeError("a PIN is 4 to 8 digits");
  return { scheme: SCHEME, iterations, salt: hex(salt), hash: await derive(pin, salt, iterations) };
}

/** True when pin is the one the record was made from. A record that is not one is never matched. */
export async function verifyPin(pin, record) {
  if (!isPinText(pin) || !isPinRecord(record)) return false;
  const actual = await derive(pin, unhex(record.salt), record.iterations);
  // Every character compared, so the time taken says nothing about how much matched.
  let diff = 0;
  for (let i = 0; i < actual.length; i++) diff |= actual.charCodeAt(i) ^ record.hash.charCodeAt(i);
  return diff === 0;
}
