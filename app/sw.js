// Service worker of the till: keeps the pages working while the print bridge that serves
// them restarts (after a settings change, an update, or a crash).
//
// Network first, always: the bridge is on this computer, so asking it costs almost
// nothing, and a new release's files are on screen as soon as the bridge serves them. The
// copy kept here is used when the bridge does not answer, or has not answered within
// NETWORK_MS: a hung bridge must not leave the till blank.
//
// Never kept: config.js (the venue's settings must be read fresh, and the installer's
// check compares the served file with the venue's), anything under /api/ (live answers
// of the bridge), and this file itself. config.js is fetched here with the same time
// limit, and fails when it is over, so that the page goes on with its own copy of the
// venue's last settings (config-store.js); the rest is left to the browser.

const CACHE = "brightledge-epos-shell";
const NETWORK_MS = 3000;

// Everything the two pages need, so either opens with the bridge stopped.
const SHELL = [
  "/",
  "/index.html",
  "/kds.html",
  "/manifest.webmanifest",
  "/css/base.css",
  "/css/till.css",
  "/css/kds.css",
  "/css/update.css",
  "/js/adapters/demo-source.js",
  "/js/adapters/file-source.js",
  "/js/adapters/select.js",
  "/js/bill.js",
  "/js/bridge-client.js",
  "/js/card-flow.js",
  "/js/config-store.js",
  "/js/courses.js",
  "/js/db.js",
  "/js/discounts.js",
  "/js/dom.js",
  "/js/idle.js",
  "/js/kds.js",
  "/js/kitchen.js",
  "/js/menu.js",
  "/js/menu/demo-venue.js",
  "/js/money.js",
  "/js/order.js",
  "/js/outbox.js",
  "/js/pin-attempts.js",
  "/js/pin-gate.js",
  "/js/pin.js",
  "/js/receipt.js",
  "/js/refunds.js",
  "/js/report-slip.js",
  "/js/reports.js",
  "/js/screens/amount.js",
  "/js/screens/approval.js",
  "/js/screens/discount-screen.js",
  "/js/screens/floor-screen.js",
  "/js/screens/keypad.js",
  "/js/screens/reason.js",
  "/js/screens/refund-screen.js",
  "/js/screens/sheet.js",
  "/js/screens/sign-in.js",
  "/js/screens/split-screen.js",
  "/js/screens/tip-screen.js",
  "/js/screens/venue-editor.js",
  "/js/screens/venue-forms.js",
  "/js/settings.js",
  "/js/shares.js",
  "/js/split.js",
  "/js/staff.js",
  "/js/sw-register.js",
  "/js/tables.js",
  "/js/till-manager.js",
  "/js/till-pay.js",
  "/js/till-state.js",
  "/js/till.js",
  "/js/totals.js",
  "/js/update-screen.js",
  "/js/update-view.js",
  "/js/vat.js",
  "/js/venue-format.js",
  "/assets/icon-192.png",
  "/assets/icon-512.png",
  "/assets/logo.svg",
];

const NEVER = (path) => path === "/config.js" || path === "/sw.js" || path === "/api" || path.startsWith("/api/");
const KEEPABLE = (path) => SHELL.includes(path) || /^\/(css|js|assets)\//.test(path);

self.addEventListener("install", (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      await cache.addAll(SHELL.map((p) => new Request(p, { cache: "reload" })));
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const key of await caches.keys()) if (key !== CACHE) await caches.delete(key);
      await self.clients.claim();
    })(),
  );
});

/**
 * The bridge's answer, or a failure once NETWORK_MS pass without one. An answer that comes
 * later still goes into the offline copy (through keep), for the next time.
 */
function fromBridge(request, keep) {
  const answer = fetch(request, { cache: "no-cache" });
  if (keep) answer.then(keep, () => {});
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error("the print bridge did not answer in time")), NETWORK_MS);
  });
  return Promise.race([answer, late]).finally(() => clearTimeout(timer));
}

async function networkFirst(request, path) {
  const cache = await caches.open(CACHE);
  const keep = (response) => {
    if (response.ok && response.type === "basic" && KEEPABLE(path)) return cache.put(path, response.clone());
  };
  try {
    return await fromBridge(request, keep);
  } catch (err) {
    const kept = (await cache.match(path)) ?? (request.mode === "navigate" ? await cache.match("/index.html") : undefined);
    if (kept) return kept;
    throw err;
  }
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (url.pathname === "/config.js") {
    event.respondWith(fromBridge(request, null));
    return;
  }
  if (NEVER(url.pathname)) return;
  // The bridge answers every other address with the till page; keep only the real files.
  if (!KEEPABLE(url.pathname) && request.mode !== "navigate") return;
  event.respondWith(networkFirst(request, url.pathname));
});
