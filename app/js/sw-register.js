// Registers the service worker that keeps the till's pages available while the print
// bridge restarts. A page works without it, so a failure is only noted in the console.

export function registerServiceWorker() {
  if (!("serviceWorker" in navigator)) return;
  navigator.serviceWorker.register("/sw.js", { scope: "/" }).catch((err) => {
    console.warn(`offline support is not available: ${err.message}`);
  });
}
