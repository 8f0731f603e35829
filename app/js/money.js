// Money is held as whole pence (integers) everywhere in the till, so that adding
// up an order never drifts by a penny the way binary fractions of a pound would.

const formatters = new Map();

function formatterFor(currency) {
  let f = formatters.get(currency);
  if (!f) {
    f = new Intl.NumberFormat("en-GB", { style: "currency", currency });
    formatters.set(currency, f);
  }
  return f;
}

/** "£12.50" for 1250 pence. */
export function formatMoney(pence, currency = "GBP") {
  if (!Number.isInteger(pence)) throw new TypeError(`not a whole number of pence: ${pence}`);
  return formatterFor(currency).format(pence / 100);
}

/** "12.50" for 1250: used on paper, where a currency sign may not print. */
export function formatPlain(pence) {
  if (!Number.isInteger(pence)) throw new TypeError(`not a whole number of pence: ${pence}`);
  const sign = pence < 0 ? "-" : "";
  const abs = Math.abs(pence);
  return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, "0")}`;
}

/**
 * Pounds as written in the venue's settings (150 or 150.5 or "150.50") to pence.
 * Gives null for anything that is not a finite amount with at most two decimals,
 * so a typing mistake in the settings is reported instead of guessed at.
 */
export function poundsToPence(value) {
  if (typeof value === "number") {
    if (!Number.isFinite(value)) return null;
    const p = Math.round(value * 100);
    return Math.abs(p - value * 100) < 1e-6 ? p : null;
  }
  if (typeof value === "string") return parseAmount(value);
  return null;
}

/**
 * Reads an amount typed by staff ("20", "20.5", "£20.50", "0.05") into pence.
 * Null when it is not a plain non-negative amount.
 */
export function parseAmount(text) {
  const m = /^\s*£?\s*(\d{1,7})(?:\.(\d{1,2}))?\s*$/.exec(String(text));
  if (!m) return null;
  const frac = (m[2] ?? "").padEnd(2, "0");
  return Number(m[1]) * 100 + Number(frac);
}

/**
 * The keypad of the cash screen works in pence, like a shop till: typing 2, 0, 0, 0
 * shows 20.00. Gives the new pence value after one key.
 */
export function keypadPress(pence, key) {
  if (key === "C") return 0;
  if (key === "back") return Math.floor(pence / 10);
  if (key === "00") return keypadPress(keypadPress(pence, "0"), "0");
  if (!/^\d$/.test(key)) return pence;
  const next = pence * 10 + Number(key);
  return next > 99999999 ? pence : next;
}
