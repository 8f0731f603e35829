// The till's local database (IndexedDB of the browser profile). Orders, kitchen
// tickets, the outbox of bridge jobs, session counters, closed Z reports and the events
// that belong to no order (refunds, cash drawer openings) live here,
// so a reload, a crash of the browser or a restart of the print bridge loses nothing.
// The till and the kitchen display are pages of the same origin and share it.
//
// Changes are announced on a BroadcastChannel so the other page refreshes at once; the
// pages also re-read on a timer, in case a message is missed while a page sleeps.

const NAME = "brightledge-epos";
const VERSION = 2;
const STORES = ["orders", "tickets", "outbox", "meta", "reports", "events"];

function promised(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

export function openDb() {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(NAME, VERSION);
    req.onupgradeneeded = () => {
      const db = req.result;
      for (const name of STORES) {
        if (!db.objectStoreNames.contains(name)) db.createObjectStore(name, { keyPath: name === "meta" ? "key" : "id" });
      }
    };
    req.onsuccess = () => {
      const db = req.result;
      // Another tab opening a newer version of the till: step aside so it can upgrade.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new Error("the till's local database is held by an older page; close other till windows"));
  });
}

/** One object store as the four calls the till's modules use. */
export function table(db, name) {
  const tx = (mode) => db.transaction(name, mode).objectStore(name);
  const done = (t) =>
    new Promise((resolve, reject) => {
      t.transaction.oncomplete = () => resolve();
      t.transaction.onerror = () => reject(t.transaction.error);
      t.transaction.onabort = () => reject(t.transaction.error ?? new Error("the save was abandoned"));
    });
  return {
    all: () => promised(tx("readonly").getAll()),
    get: (key) => promised(tx("readonly").get(key)),
    async put(row) {
      const s = tx("readwrite");
      s.put(row);
      await done(s);
    },
    async remove(key) {
      const s = tx("readwrite");
      s.delete(key);
      await done(s);
    },
  };
}

/** Writes several rows of several stores in one transaction: all or none are saved. */
export function putAll(db, rows) {
  const names = [...new Set(rows.map(([store]) => store))];
  const t = db.transaction(names, "readwrite");
  for (const [store, row] of rows) t.objectStore(store).put(row);
  return new Promise((resolve, reject) => {
    t.oncomplete = () => resolve();
    t.onerror = () => reject(t.error);
    t.onabort = () => reject(t.error ?? new Error("the save was abandoned"));
  });
}

const CHANNEL = "brightledge-epos";

/** Tells the other pages of the till what changed ("orders", "tickets", ...). */
export function announce(what) {
  const ch = new BroadcastChannel(CHANNEL);
  ch.postMessage({ what, at: Date.now() });
  ch.close();
}

export function onAnnounce(fn) {
  const ch = new BroadcastChannel(CHANNEL);
  ch.onmessage = (e) => fn(e.data?.what);
  return () => ch.close();
}

export const newId = () => crypto.randomUUID();
