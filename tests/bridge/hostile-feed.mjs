// An update service on 127.0.0.1 that misbehaves on purpose. It speaks raw HTTP/1.1 over the
// socket, so each test decides every byte and every pause, the status line and headers included:
// it can stall, trickle, redirect, announce or send more than it may. It also counts the
// connections still open, so a test can see that the till let go of the server.

import net from 'node:net';

const head = (status, headers) => `HTTP/1.1 ${status}\r\n${Object.entries({ Connection: 'close', ...headers })
  .map(([k, v]) => `${k}: ${v}\r\n`).join('')}\r\n`;

// Answers: each is a function of the socket (and the feed), started once the request has arrived.
export const answers = {
  // the whole body at once
  ok: (body) => (s) => s.end(Buffer.concat([Buffer.from(head('200 OK', { 'Content-Length': body.length })), Buffer.from(body)])),
  // accepts the request and never says a word
  silent: () => () => {},
  // the status line and headers one byte at a time, each pause shorter than any silence limit
  trickledHead: (everyMs) => (s) => drip(s, Buffer.from(head('200 OK', { 'Content-Length': 100 })), 1, everyMs),
  // the headers at once, then `bytes` of the body at a time every `everyMs`, up to `length`
  drip: (length, bytes, everyMs) => (s) => {
    s.write(head('200 OK', { 'Content-Length': length }));
    drip(s, Buffer.alloc(length, 0x61), bytes, everyMs);
  },
  // the headers and a few bytes, then nothing
  stallMidway: (length) => (s) => s.write(Buffer.concat([Buffer.from(head('200 OK', { 'Content-Length': length })), Buffer.alloc(10, 0x61)])),
  // a body without a length that never ends, as fast as the till takes it
  endless: () => (s) => {
    s.write(head('200 OK', {}));
    const chunk = Buffer.alloc(16 * 1024, 0x61);
    const pump = () => {
      while (!s.destroyed && s.write(chunk));
    };
    s.on('drain', pump);
    pump();
  },
  // a length far above any limit, and then no body at all: only the announcement can be refused
  announcesTooMuch: () => (s) => s.write(head('200 OK', { 'Content-Length': 10 * 1024 * 1024 * 1024 })),
  redirect: (location, status = '302 Found') => (s) => s.end(head(status, { Location: location, 'Content-Length': 0 })),
};

function drip(s, bytes, size, everyMs) {
  let off = 0;
  const timer = setInterval(() => {
    if (s.destroyed || off >= bytes.length) {
      clearInterval(timer);
      return;
    }
    s.write(bytes.subarray(off, off + size));
    off += size;
  }, everyMs);
  s.on('close', () => clearInterval(timer));
}

export async function hostileFeed(t) {
  const routes = new Map();
  const open = new Set();
  const server = net.createServer((socket) => {
    open.add(socket);
    socket.on('close', () => open.delete(socket));
    socket.on('error', () => {});
    let request = '';
    const onData = (data) => {
      request += data.toString('latin1');
      if (!request.includes('\r\n\r\n')) return;
      socket.off('data', onData);
      const path = request.split(' ')[1];
      (routes.get(path) ?? ((s) => s.end(head('404 Not Found', { 'Content-Length': 0 }))))(socket);
    };
    socket.on('data', onData);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  t.after(() => {
    for (const socket of open) socket.destroy();
    return new Promise((ok) => server.close(ok));
  });
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    url: `${base}/feed/notice.json`,
    openConnections: () => open.size,
    // answer sets the answers by path, replacing all earlier ones.
    answer(table) {
      routes.clear();
      for (const [path, fn] of Object.entries(table)) routes.set(path, fn);
    },
  };
}
