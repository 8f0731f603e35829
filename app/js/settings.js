// The venue's settings arrive as a plain object from config.js, a file that venue
// staff or a helper edit by hand. Everything here is read defensively: a missing or
// mistyped value falls back to a sensible default and is listed as a problem, so the
// till still opens and the problem can be shown on screen instead of a blank page.

import { countsInHundredths, poundsToPence } from "./money.js";

export const DEFAULT_STATIONS = Object.freeze([
  Object.freeze({ id: "kitchen", name: "Kitchen" }),
  Object.freeze({ id: "bar", name: "Bar" }),
]);

const MODES = ["demo", "venue-file"];

function text(raw, key, fallback, problems, max = 80) {
  const v = raw[key];
  if (v === undefined) return fallback;
  if (typeof v !== "string" || v.trim() === "" || v.length > max) {
    problems.push(`${key} should be a short piece of text`);
    return fallback;
  }
  return v.trim();
}

function lines(raw, key, problems) {
  const v = raw[key];
  if (v === undefined) return [];
  const list = typeof v === "string" ? v.split("\n") : v;
  if (!Array.isArray(list) || !list.every((l) => typeof l === "string")) {
    problems.push(`${key} should be a list of lines of text`);
    return [];
  }
  return list.map((l) => l.trimEnd()).slice(0, 12);
}

function knownLocale(locale) {
  try {
    return typeof locale === "string" && Intl.NumberFormat.supportedLocalesOf([locale]).length === 1;
  } catch {
    return false;
  }
}

/** The currency and the way of writing money, checked together: { currency, locale }. */
function moneyFormat(raw, problems) {
  let locale = raw.locale ?? "en-GB";
  if (!knownLocale(locale)) {
    problems.push('locale should name a language and country, such as "en-GB" or "de-DE"');
    locale = "en-GB";
  }
  let currency = raw.currency ?? "GBP";
  if (typeof currency !== "string" || !countsInHundredths(currency, locale)) {
    problems.push('currency should be the code of a currency with cents or pence, such as "GBP" or "EUR"');
    currency = "GBP";
  }
  return { currency, locale };
}

function stations(raw, problems) {
  const v = raw.kitchenStations;
  if (v === undefined) return DEFAULT_STATIONS.map((s) => ({ ...s }));
  const ok =
    Array.isArray(v) &&
    v.length > 0 &&
    v.every((s) => s && typeof s.id === "string" && /^[a-z0-9-]{1,24}$/.test(s.id) && typeof s.name === "string" && s.name.trim());
  const ids = ok ? new Set(v.map((s) => s.id)) : null;
  if (!ok || ids.size !== v.length) {
    problems.push("kitchenStations should be a list of stations, each with a short lower-case id and a name, ids not repeated");
    return DEFAULT_STATIONS.map((s) => ({ ...s }));
  }
  return v.map((s) => ({ id: s.id, name: s.name.trim(), printer: s.printer === true }));
}

/**
 * Turns the raw BL_EPOS_CONFIG object (or undefined when config.js did not load)
 * into the settings the till uses: { settings, problems }.
 */
export function readSettings(raw) {
  const problems = [];
  if (raw === undefined || raw === null) {
    problems.push("the till settings (config.js) could not be loaded, so the built-in defaults are in use");
    raw = {};
  } else if (typeof raw !== "object" || Array.isArray(raw)) {
    problems.push("the till settings (config.js) do not set BL_EPOS_CONFIG to an object");
    raw = {};
  }

  let mode = raw.mode ?? "demo";
  if (!MODES.includes(mode)) {
    problems.push(`mode "${String(mode)}" is not available in this version; the demo menu is shown`);
    mode = "demo";
  }

  let paperWidth = raw.paperWidth ?? 48;
  if (!Number.isInteger(paperWidth) || paperWidth < 24 || paperWidth > 64) {
    problems.push("paperWidth should be a whole number of characters between 24 and 64");
    paperWidth = 48;
  }

  let cashFloat = raw.cashFloat === undefined ? 0 : poundsToPence(raw.cashFloat);
  if (cashFloat === null || cashFloat < 0) {
    problems.push("cashFloat should be an amount, such as 150 or 150.00");
    cashFloat = 0;
  }

  const sc = raw.serviceCharge ?? {};
  let percent = typeof sc === "number" ? sc : sc.percent ?? 0;
  if (typeof percent !== "number" || !Number.isFinite(percent) || percent < 0 || percent > 25 || Math.round(percent * 100) !== percent * 100) {
    problems.push("serviceCharge.percent should be a number from 0 to 25 with at most two decimals");
    percent = 0;
  }
  const serviceCharge = {
    percent,
    label: typeof sc === "object" && typeof sc.label === "string" && sc.label.trim() ? sc.label.trim() : "Service charge",
    // Discretionary by default: staff can take it off an order when a guest asks.
    optional: typeof sc === "object" && sc.optional === false ? false : true,
  };

  const receipt = raw.receipt && typeof raw.receipt === "object" ? raw.receipt : {};
  const features = raw.features && typeof raw.features === "object" ? raw.features : {};
  const flag = (k, d) => (typeof features[k] === "boolean" ? features[k] : d);

  const settings = {
    mode,
    tillName: text(raw, "tillName", "Till 1", problems, 40),
    venueName: text(raw, "venueName", "Demo venue", problems, 60),
    ...moneyFormat(raw, problems),
    paperWidth,
    cashFloat,
    serviceCharge,
    kitchenStations: stations(raw, problems),
    receipt: {
      header: lines(receipt, "header", problems),
      footer: lines(receipt, "footer", problems),
    },
    features: {
      cardPayments: flag("cardPayments", true),
      kitchenDisplay: flag("kitchenDisplay", true),
      kitchenPrinter: flag("kitchenPrinter", false),
      softwareUpdates: flag("softwareUpdates", true),
      openDrawerOnCash: flag("openDrawerOnCash", true),
    },
  };
  return { settings, problems };
}
