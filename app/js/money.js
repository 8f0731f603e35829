// Money is held as whole pence (integers) everywhere in the till, so that adding
// up an order never drifts by a penny the way binary fractions of a pound would. "Pence"
// are the hundredths of whichever currency the venue's settings name.
//
// One format for the screen and for paper: the settings' currency (such as "GBP" or "EUR")
// written as the settings' locale writes it (such as "en-GB": £12.50, "de-DE": 12,50 €).

const formatters = new Map();

function formatterFor(currency, locale) {
  const key = `${locale} ${currency}`;
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.NumberFormat(locale, { style: "currency", currency });
    formatters.set(key, f);
  }
  return f;
}

/** "£12.50" for 1250 pence; throws a RangeError for a currency or locale it does not know. */
export function formatMoney(pence, currency = "GBP", locale = "en-GB") {
  if (!Number.isInteger(pence)) throw new TypeError(`not a whole number of pence: ${pence}`);
  // || 0: a negative zero (from rounding a small negative share) is written 0.00, not -0.00.
  return formatterFor(currency, locale).format((pence || 0) / 100);
}

/** Whether the till can count in currency: a currency of today's world, with hundredths. */
export function countsInHundredths(currency, locale = "en-GB") {
  try {
    const known = Intl.supportedValuesOf?.("currency") ?? [currency];
    return known.includes(currency) && formatterFor(currency, locale).resolvedOptions().maximumFractionDigits === 2;
  } catch {
    return false;
  }
}

/**
 * "12.50" for 1250 ("12,50" in a locale that writes decimals so): the amount without its
 * currency, where the sign would only crowd the line (price changes of modifiers).
 */
export function formatPlain(pence, locale = "en-GB") {
  if (!Number.isInteger(pence)) throw new TypeError(`not a whole number of pence: ${pence}`);
  return new Intl.NumberFormat(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2, useGrouping: false }).format((pence || 0) / 100);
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
