// Stand-in printers for the suites that drive the real print bridge: they count, on the printer's
// side, every job that arrives.
//
//   tcpPrinter  a network printer on 127.0.0.1. Its behaviour can change while it runs:
//               "prints"    takes each job and closes the connection;
//               "half-open" takes each job but keeps its side of the connection open, as many
//                           real printers do;
//               "stalled"   takes the connection but never reads a byte;
//               "off"       refuses connections (nothing listens on its port).
//   fifoPrinter a "file" printer that is a named pipe: nobody reads it (a printer that does not
//               take its bytes) until read() starts reading, as a printer that recovers.

import { execFileSync } from 'node:child_process';
import { constants, openSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { cleanup, freePort } from './bridge.mjs';

// Every job of the bridge starts with ESC @ (initialise), and ESC is never part of its text.
const JOB_START = Buffer.from([0x1b, 0x40]);

export function splitJobs(stream) {
  const jobs = [];
  let at = stream.indexOf(JOB_START);
  while (at >= 0) {
    const next = stream.indexOf(JOB_START, at + 1);
    jobs.push(stream.subarray(at, next < 0 ? stream.length : next));
    at = next;
  }
  return jobs;
}

// tcpPrinter: each connection that sent its end is one job.
export async function tcpPrinter(t, { mode = 'prints', port } = {}) {
  port = port ?? (await freePort());
  const jobs = [];
  const sockets = new Set();
  let server = null;
  const listen = () => new Promise((ok, reject) => {
    server = net.createServer({ allowHalfOpen: true }, (socket) => {
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
      socket.on('error', () => {});
      const chunks = [];
      socket.on('data', (c) => chunks.push(c));
      socket.on('end', () => {
        jobs.push(Buffer.concat(chunks));
        if (printer.mode !== 'half-open') socket.end();
      });
      if (printer.mode === 'stalled') socket.pause();
    });
    server.once('error', reject);
    server.listen(port, '127.0.0.1', ok);
  });
  const close = async () => {
    if (!server) return;
    const s = server;
    server = null;
    for (const socket of sockets) socket.destroy();
    await new Promise((ok) => s.close(ok));
  };
  const printer = {
    port,
    mode,
    jobs: () => [...jobs],
    connections: () => sockets.size,
    // set changes the behaviour; a stalled printer that prints again reads what waited for it.
    async set(next) {
      printer.mode = next;
      if (next === 'off') return close();
      if (!server) await listen();
      if (next !== 'stalled') for (const socket of sockets) socket.resume();
    },
  };
  if (mode !== 'off') await listen();
  cleanup(t, close);
  return printer;
}

export function fifoPrinter(t, dir, name = 'printer.fifo') {
  const path = join(dir, name);
  execFileSync('mkfifo', [path]);
  const chunks = [];
  let stream = null;
  cleanup(t, () => stream?.destroy());
  return {
    path,
    jobs: () => splitJobs(Buffer.concat(chunks)),
    // read starts reading, as a printer that has come back. The pipe is opened for reading and
    // writing, so it never ends between jobs, and read without blocking, so the test ends.
    read() {
      const fd = openSync(path, constants.O_RDWR | constants.O_NONBLOCK);
      stream = new net.Socket({ fd, readable: true, writable: false });
      stream.on('data', (c) => chunks.push(c));
      stream.on('error', () => {});
    },
  };
}
