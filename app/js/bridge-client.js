// The till's only way to the print bridge. Every request the pages make to the bridge
// goes through this module, so the pages depend on the bridge's endpoints in one place.
//
// The bridge serves the pages itself, so every call is same-origin: the browser adds the
// Origin and Sec-Fetch-Site headers that the bridge's request guard checks, and no
// cross-origin settings are needed or wanted.

export class BridgeError extends Error {
  /**
   * status: the HTTP status, or 0 when the bridge did not answer at all.
   * A refusal (4xx) will not change by trying again; anything else may.
   */
  constructor(message, status, body) {
    super(message);
    this.name = "BridgeError";
    this.status = status;
    this.body = body;
  }
  get refused() {
    return this.status >= 400 && this.status < 500;
  }
}

const TIMEOUT_MS = 15000;

async function call(method, path, body, { timeoutMs = TIMEOUT_MS } = {}) {
  let res;
  try {
    res = await fetch(path, {
      method,
      headers: body === undefined ? { Accept: "application/json" } : { Accept: "application/json", "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      cache: "no-store",
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (err) {
    throw new BridgeError("The print bridge is not answering. It restarts by itself; this till keeps your work meanwhile.", 0);
  }
  let data = null;
  try {
    data = await res.json();
  } catch {
    data = null;
  }
  if (!res.ok || (data && data.ok === false && res.status >= 400)) {
    const message = (data && (data.message || data.error)) || "The print bridge could not do this just now.";
    throw new BridgeError(message, res.status, data);
  }
  return data;
}

/** GET /api/health: { ok, test, receipt, kitchen, width, drawerKick, printed, lastError, version }. */
export const health = () => call("GET", "/api/health", undefined, { timeoutMs: 4000 });

// The bridge answers a print within 12 seconds, done or not (a job still at the printer goes on,
// and its id sent again joins it); this waits a little longer than that.
const PRINT_TIMEOUT_MS = 20000;

/** Prints a layout on the receipt or kitchen printer; id is the job's own, printed only once. */
export const print = (layout, target = "receipt", id) => call("POST", "/api/print", { target, layout, id }, { timeoutMs: PRINT_TIMEOUT_MS });

/** A short test page on the receipt or kitchen printer. */
export const printTest = (target) => call("POST", "/api/print/test", { target });

/** Opens the cash drawer (the pulse goes through the receipt printer); id as for print. */
export const openDrawer = (id) => call("POST", "/api/drawer", { id }, { timeoutMs: PRINT_TIMEOUT_MS });

/** GET /api/card/status: { ok, mock, liveReady }; mock is the bridge's practice terminal. */
export const cardStatus = () => call("GET", "/api/card/status");

/**
 * One request to the card-terminal relay. Gives the relay's answer
 * { ok, mock, status, data } whatever the terminal service said; a refusal by the
 * bridge itself comes back as { ok: false, message }.
 */
export async function card(method, route, body) {
  try {
    return await call(method, `/api/card/${route}`, body, { timeoutMs: 30000 });
  } catch (err) {
    if (err instanceof BridgeError && err.body) return { ok: false, ...err.body, message: err.message };
    throw err;
  }
}

/** Software updates: what the bridge knows of the installed release and the last update. */
export const updateStatus = () => call("GET", "/api/update/status");
export const updateCheck = () => call("POST", "/api/update/check", {}, { timeoutMs: 60000 });
export const updateApprove = (pin) => call("POST", "/api/update/approve", { pin });
export const updateApply = (approval) => call("POST", "/api/update/apply", { approval }, { timeoutMs: 300000 });

/** The venue file: { ok, doc (null when there is none yet), savedAt, warning }. */
export const venue = () => call("GET", "/api/venue");

/** Saves the venue file; approval is a manager's { staffId, pin }, which the bridge checks. */
export const saveVenue = (doc, approval) => call("PUT", "/api/venue", { doc, approval }, { timeoutMs: 30000 });
