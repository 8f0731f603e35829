// The venue's settings as this page last received them, kept in the page's own storage (not the
// service worker's copy, which must never hold config.js). When config.js does not load, as when
// the print bridge is stopped or hung while the till is reloaded, the till goes on with the
// venue's last settings instead of the built-in defaults, and says so.

const KEY = "brightledge-epos:config";

const isObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);

/**
 * The settings object to use. loaded is what config.js set (BL_EPOS_CONFIG), undefined when it
 * did not load. Gives { raw, lastKnown }: lastKnown is null when raw came from config.js just now
 * (and is kept for next time), or { savedAt } when raw is the copy kept at that time.
 */
export function venueConfig(loaded, storage = globalThis.localStorage) {
  if (isObject(loaded)) {
    try {
      storage.setItem(KEY, JSON.stringify({ savedAt: new Date().toISOString(), config: loaded }));
    } catch {
      // Storage full or switched off: the settings still work for this page.
    }
    return { raw: loaded, lastKnown: null };
  }
  if (loaded === undefined) {
    try {
      const kept = JSON.parse(storage.getItem(KEY) ?? "null");
      if (isObject(kept?.config)) return { raw: kept.config, lastKnown: { savedAt: kept.savedAt } };
    } catch {
      // A damaged copy is no copy.
    }
  }
  return { raw: loaded, lastKnown: null };
}

/** The sentence for staff about settings in use from the kept copy. */
export function lastKnownNote(lastKnown, locale = "en-GB") {
  const at = new Date(lastKnown.savedAt);
  const when = Number.isNaN(at.getTime()) ? "" : ` (received ${at.toLocaleString(locale, { dateStyle: "short", timeStyle: "short" })})`;
  return `The till settings could not be loaded just now, so the last settings this till received are in use${when}. Reload the till once the printer is back to pick up any change.`;
}
