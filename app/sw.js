// Service worker of the till: keeps the pages working while the print bridge that serves
// them restarts (after a settings change, an update, or a crash).
//
// Network first, always: the bridge is on this computer, so asking it costs almost
// nothing, and a new release's files are on screen as soon as the bridge serves them. The
// copy kept here is used only when the bridge does not answer.
//
// Never kept: config.js (the venue's settings must be read fresh, and the installer's
// check compares the served file with the venue's), anything under /api/ (live answers
// of the bridge), and this file itself. Those requests are left to the browser.

const CACHE = "brightledge-epos-shell";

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
  "/js/bridge-client.js",
  "/js/card-flow.js",
  "/js/db.js",
  "/js/dom.js",
  "/js/kds.js",
  "/js/kitchen.js",
  "/js/menu.js",
  "/js/menu/demo-venue.js",
  "/js/money.js",
  "/js/order.js",
  "/js/outbox.js",
  "/js/receipt.js",
  "/js/reports.js",
  "/js/settings.js",
  "/js/sw-register.js",
  "/js/till.js",
  "/js/totals.js",
  "/js/update-screen.js",
  "/js/update-view.js",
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

async function networkFirst(request, path) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request, { cache: "no-cache" });
    if (response.ok && response.type === "basic" && KEEPABLE(path)) await cache.put(path, response.clone());
    return response;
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
  if (url.origin !== self.location.origin || NEVER(url.pathname)) return;
  // The bridge answers every other address with the till page; keep only the real files.
  if (!KEEPABLE(url.pathname) && request.mode !== "navigate") return;
  event.respondWith(networkFirst(request, url.pathname));
});
