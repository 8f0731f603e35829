// What the software-update screen shows, worked out from the print bridge's answer to
// GET /api/update/status, without touching the page: so the rules can be checked in
// isolation. The bridge reports what is installed, whether an update is on trial, its
// last check, and the outcome of the last update as the supervisor recorded it.

export const TESTING_TITLE = "An update is being tested";
export const NOT_UNDONE_TITLE = "The last update failed its test and could not be undone";
export const NOT_UNDONE_ADVICE =
  "The till is still running the new version. Check that it takes orders and prints, and call Brightledge support to have the previous version put back.";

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
  // A failed trial whose rollback could not even begin (the previous version's folder gone, say)
  // leaves the failed new version running: staff must hear that, and what to do about it.
  const notUndone = r && !r.ok && !r.rolledBack;
  const result = r
    ? {
        tone: r.ok ? "good" : "bad",
        title: r.ok ? "The last update was installed" : r.rolledBack ? "The last update was put back" : NOT_UNDONE_TITLE,
        message: r.message ?? "",
        advice: notUndone ? NOT_UNDONE_ADVICE : "",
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

  // A trial record can outlive its trial (left behind, or not readable); once the bridge says it
  // no longer holds updates back, the screen does not either.
  const testing = status.testing === true && status.trialBlocks !== false;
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
