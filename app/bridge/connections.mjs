// Time limits and a cap on the bridge's open connections, so that idle or slow connections from
// any program on this computer cannot use the bridge up and starve the till page.
//
//   - Headers must arrive within headersMs and a whole request within requestMs (Node answers
//     408 otherwise); a connection between requests is closed after keepAliveMs.
//   - A connection that has not sent a request is closed after idleMs.
//   - At most maxConnections are open. When one more arrives, room is made by closing, oldest
//     first, a connection without a request, then one still sending its request; a connection
//     whose request is being answered is never closed for room. The till page's requests are
//     short, so they are the newest and outlast a flood of idle or half-sent ones.

export const CONNECTION_LIMITS = {
  headersMs: 10_000,
  requestMs: 30_000,
  keepAliveMs: 5_000,
  idleMs: 10_000,
  maxConnections: 256,
};

// serverOptions are the limits that http.createServer applies itself.
export function serverOptions(limits = CONNECTION_LIMITS) {
  return {
    headersTimeout: limits.headersMs,
    requestTimeout: limits.requestMs,
    keepAliveTimeout: limits.keepAliveMs,
    connectionsCheckingInterval: Math.min(1000, limits.headersMs),
  };
}

// limitConnections applies the rest to server; it gives {open(), shed()} for tests and figures:
// the number of connections open now and closed for room so far.
export function limitConnections(server, limits = CONNECTION_LIMITS) {
  const open = new Map(); // socket -> {since, requests, idle}
  let shed = 0;

  const victim = () => {
    let quiet = null;
    let sending = null;
    for (const [socket, state] of open) {
      if (state.requests.size === 0) {
        if (!quiet || state.since < open.get(quiet).since) quiet = socket;
      } else if ([...state.requests].every((req) => !req.complete)) {
        if (!sending || state.since < open.get(sending).since) sending = socket;
      }
    }
    return quiet ?? sending;
  };

  server.on('connection', (socket) => {
    if (open.size >= limits.maxConnections) {
      const old = victim();
      if (!old) {
        socket.destroy();
        return;
      }
      shed += 1;
      old.destroy();
      open.delete(old);
    }
    const state = { since: Date.now(), requests: new Set(), idle: null };
    // One timer per connection, pushed back on every answer; while a request is being answered
    // it only looks again later.
    state.idle = setTimeout(() => {
      if (state.requests.size === 0) socket.destroy();
      else state.idle.refresh();
    }, limits.idleMs);
    state.idle.unref();
    open.set(socket, state);
    socket.once('close', () => {
      clearTimeout(state.idle);
      open.delete(socket);
    });
  });

  server.on('request', (req, res) => {
    const state = open.get(req.socket);
    if (!state) return;
    state.since = Date.now();
    state.requests.add(req);
    res.once('close', () => {
      state.requests.delete(req);
      state.since = Date.now();
      state.idle.refresh();
    });
  });

  return { open: () => open.size, shed: () => shed };
}
