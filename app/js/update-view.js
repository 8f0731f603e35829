// What the software-update screen shows, worked out from the print bridge's answer to
// GET /api/update/status, without touching the page: so the rules can be checked in
// isolation. The bridge reports what is installed, whether an update is on trial, its
// last check, and the outcome of the last update as the supervisor recorded it.

export const TESTING_TITLE = "An update is being tested";

function when(iso) {
  const t = Date.parse(iso ?? "");
  if (Number.isNaN(t)) return "";
  return new Date(t).toLocaleString("en-GB", { day: "numeric", month: "short", year: "numeric", hour: "2-digit", minute: "2-digit" });
}

const versionOf = (installed) => (installed ? installed.appVersion || installed.release : "");

/**
 * The screen's model: { installed, enabled, note, testing, testingText, result, check,
 * available, canCheck, canApply, pinNote }.
 */
export function updateView(status, checked = null) {
  if (!status || status.enabled === false) {
    return {
      enabled: false,
      installed: "",
      note: status?.message ?? "The print bridge did not say whether updates are possible.",
      testing: false,
      result: null,
      check: null,
      available: null,
      canCheck: false,
      canApply: false,
      pinNote: "",
    };
  }
  const installed = versionOf(status.installed);
  const r = status.lastResult;
  const result = r
    ? {
        tone: r.ok ? "good" : "bad",
        title: r.ok ? "The last update was installed" : r.rolledBack ? "The last update was put back" : "The last update did not finish",
        message: r.message ?? "",
        at: when(r.at),
        versions: r.fromVersion || r.toVersion ? `${r.fromVersion || r.from || "?"} → ${r.toVersion || r.to || "?"}` : "",
      }
    : null;

  // A check made on this screen wins over the one the bridge remembers.
  const last = status.lastCheck;
  let available = null;
  if (checked?.available) available = { version: checked.version, notes: checked.notes ?? "" };
  else if (!checked && last?.newer && last.found) available = { version: last.found.version, notes: last.found.notes ?? "" };
  const check = checked
    ? { text: checked.message ?? "", at: "just now" }
    : last
      ? { text: last.message ?? "", at: when(last.checkedAt) }
      : null;

  const testing = status.testing === true;
  return {
    enabled: true,
    installed,
    note: status.problem ?? "",
    testing,
    testingText: status.testingMessage ?? "",
    result,
    check,
    available: testing ? null : available,
    canCheck: !testing && !status.problem,
    canApply: !testing && Boolean(available) && !status.problem,
    pinNote: status.managerPinSet === false ? "No manager PIN is set on this till, so updates cannot be approved yet." : "",
  };
}
