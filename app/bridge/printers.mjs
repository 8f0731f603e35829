// Sends finished printer bytes to a receipt or kitchen printer over one of the four connection
// types of the printer settings, or, in test mode, into numbered files.
//
//   tcp      raw socket to host:port (9100 by default), as network receipt printers expect
//   windows  method "copy": the bytes written straight to the printer share (\\localhost\receipt);
//            method "spooler": handed to the Windows spooler as a RAW job by raw-print.ps1
//   com      serial port (COM3 at 9600 baud, set with mode.com first); on other systems the
//            port is a device path such as /dev/ttyUSB0, used at its present speed
//   file     appended to a file (a relative path is taken from the bridge folder)
//
// A printer that is off, jammed or out of paper must never hold up the till's pages. So every
// transport has time limits, and nothing here waits on Node's shared pool of file threads, which
// also serves the till's files: a write to a share, serial port, device or file may block for as
// long as the printer likes, so it is done by a small child process (print-writer.mjs) that is
// ended when its time is up. Network printers are driven over a socket, which never blocks.
//
// What counts as delivered:
//   tcp      every byte handed to the network and the end of the job sent. Many printers keep
//            their side of the connection open after printing, so their closing it is not
//            waited for (the connection is dropped a little later).
//   windows  the share written and closed (copy), or raw-print.ps1 ending with 0 (spooler).
//   com, file  the port or file written and closed.
// Anything else is a PrinterError, whose kind says what staff can do about it.

import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdir, readdir, rm, writeFile } from 'node:fs/promises';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, isAbsolute, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const LIMITS = {
  connectMs: 5_000, // a network printer's answer to the connection
  writeMs: 10_000, // a network printer taking every byte
  lingerMs: 3_000, // a delivered job's connection left open for the printer to close
  writerMs: 15_000, // a share, serial port, device or file opened and written
  commandMs: 30_000, // mode.com or the spooler script
};

const WRITER = join(dirname(fileURLToPath(import.meta.url)), 'print-writer.mjs');

// kind: "unreachable" (nothing took the connection or the file), "stalled" (it did not take the
// bytes in time), "setup" (the printer settings cannot work on this computer), "failed" (other).
// detail is the technical text for the log.
export class PrinterError extends Error {
  constructor(kind, detail) {
    super(detail);
    this.kind = kind;
  }
}

const UNREACHABLE_CODES = new Set(['ECONNREFUSED', 'EHOSTUNREACH', 'ENETUNREACH', 'ENOTFOUND', 'EAI_AGAIN',
  'ENOENT', 'ENXIO', 'ENODEV', 'EACCES', 'EPERM', 'EBUSY']);

function kindOf(code) {
  return UNREACHABLE_CODES.has(code) ? 'unreachable' : 'failed';
}

// A job in progress: outcome settles once delivery is decided; settled resolves when the job
// holds nothing any more (its child process ended), so the next job for that printer may start.
const job = (outcome, settled = outcome.then(() => {}, () => {})) => ({ outcome, settled });

function sendTcp({ host, port }, bytes, limits) {
  const outcome = new Promise((resolve, reject) => {
    const socket = net.connect({ host, port });
    let decided = false;
    let connected = false;
    let timer;
    const fail = (kind, detail) => {
      if (decided) return;
      decided = true;
      clearTimeout(timer);
      socket.destroy();
      reject(new PrinterError(kind, `${host}:${port}: ${detail}`));
    };
    timer = setTimeout(() => fail('unreachable', `no connection within ${limits.connectMs} ms`), limits.connectMs);
    socket.on('error', (err) => fail(connected ? 'failed' : kindOf(err.code), err.message));
    // Printers may send status bytes back: they are read and dropped, so the connection ends cleanly.
    socket.on('data', () => {});
    socket.on('close', () => fail('failed', 'the printer closed the connection before taking the job'));
    socket.once('connect', () => {
      connected = true;
      clearTimeout(timer);
      timer = setTimeout(() => fail('stalled', `${bytes.length} bytes not taken within ${limits.writeMs} ms`), limits.writeMs);
      socket.end(bytes);
    });
    socket.once('finish', () => {
      if (decided) return;
      decided = true;
      clearTimeout(timer);
      setTimeout(() => socket.destroy(), limits.lingerMs).unref();
      resolve();
    });
  });
  return job(outcome);
}

const writers = new Set();

// writeThroughChild hands the bytes to print-writer.mjs, which opens target with flag ("a" or
// "w") and writes them; the child is ended when limits.writerMs pass first.
function writeThroughChild(target, flag, bytes, limits, { makeFolder = false } = {}) {
  const child = spawn(process.execPath, [WRITER, target, flag, makeFolder ? 'make-folder' : 'no-folder'], {
    stdio: ['pipe', 'pipe', 'pipe'], windowsHide: true,
  });
  writers.add(child);
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  child.stdin.on('error', () => {}); // a child that ended early; its exit says why
  child.stdin.end(bytes);
  const ended = new Promise((ok) => child.on('close', (code) => { writers.delete(child); ok(code); }));
  const outcome = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      const opened = stdout.includes('opened');
      reject(new PrinterError(opened ? 'stalled' : 'unreachable',
        `${target}: ${opened ? `${bytes.length} bytes not taken` : 'not opened'} within ${limits.writerMs} ms`));
    }, limits.writerMs);
    child.on('error', (err) => {
      clearTimeout(timer);
      reject(new PrinterError('failed', `${target}: the writer could not start: ${err.message}`));
    });
    ended.then((code) => {
      clearTimeout(timer);
      if (code === 0 && stdout.includes('written')) return resolve();
      let reason = { code: '', message: stderr.trim() || `the writer ended with ${code}` };
      try { reason = JSON.parse(stderr); } catch { /* not the writer's own report */ }
      reject(new PrinterError(kindOf(reason.code), `${target}: ${reason.message}`));
    });
  });
  return job(outcome, ended.then(() => {}));
}

function run(program, args, limits) {
  return new Promise((resolve, reject) => {
    execFile(program, args, { windowsHide: true, timeout: limits.commandMs, killSignal: 'SIGKILL' }, (err, stdout, stderr) => {
      if (!err) return resolve();
      const kind = err.killed ? 'stalled' : err.code === 'ENOENT' ? 'setup' : 'failed';
      reject(new PrinterError(kind, `${program} failed: ${(stderr || stdout || err.message).toString().trim()}`));
    });
  });
}

function sendWindows(conn, bytes, bridgeDir, limits) {
  if (process.platform !== 'win32') throw new PrinterError('setup', 'printing to a Windows printer works only on Windows');
  if (conn.method === 'copy') {
    const target = conn.share ?? `\\\\localhost\\${conn.printer}`;
    if (!/^\\\\[^\\/:*?"<>|]+\\[^\\/:*?"<>|]+$/.test(target)) throw new PrinterError('setup', `"${target}" is not a printer share such as \\\\localhost\\receipt`);
    return writeThroughChild(target, 'w', bytes, limits);
  }
  const file = join(tmpdir(), `brightledge-print-${randomBytes(6).toString('hex')}.bin`);
  const outcome = (async () => {
    await writeFile(file, bytes);
    try {
      await run('powershell.exe', ['-NoProfile', '-NonInteractive', '-ExecutionPolicy', 'Bypass',
        '-File', join(bridgeDir, 'windows', 'raw-print.ps1'), '-PrinterName', conn.printer ?? conn.share, '-Path', file], limits);
    } finally {
      await rm(file, { force: true });
    }
  })();
  return job(outcome);
}

function sendCom({ port, baud }, bytes, limits) {
  if (process.platform !== 'win32') return writeThroughChild(port, 'a', bytes, limits);
  if (!/^COM[1-9][0-9]{0,2}$/i.test(port)) throw new PrinterError('setup', `"${port}" is not a serial port name such as COM3`);
  const writing = run('mode.com', [`${port}:`, `BAUD=${baud}`, 'PARITY=N', 'DATA=8', 'STOP=1'], limits)
    .then(() => writeThroughChild(`\\\\.\\${port}`, 'w', bytes, limits));
  return job(writing.then((j) => j.outcome), writing.then((j) => j.settled, () => {}));
}

function sendFile({ path }, bytes, bridgeDir, limits) {
  const target = isAbsolute(path) ? path : join(bridgeDir, path);
  return writeThroughChild(target, 'a', bytes, limits, { makeFolder: true });
}

// startPrinting begins one job on a printer connection: {outcome, settled} as above. A setting
// that cannot work gives an outcome rejected at once.
export function startPrinting(conn, bytes, bridgeDir, limits = LIMITS) {
  try {
    switch (conn.type) {
      case 'tcp': return sendTcp(conn, bytes, limits);
      case 'windows': return sendWindows(conn, bytes, bridgeDir, limits);
      case 'com': return sendCom(conn, bytes, limits);
      case 'file': return sendFile(conn, bytes, bridgeDir, limits);
      default: throw new PrinterError('setup', `unknown printer connection type ${conn.type}`);
    }
  } catch (err) {
    return job(Promise.reject(err));
  }
}

// stopWriters ends every writer still running (the bridge is ending).
export function stopWriters() {
  for (const child of writers) child.kill('SIGKILL');
}

// describeConnection names a connection for the log: "tcp 192.168.1.50:9100", "file prints/k.bin".
export function describeConnection(conn) {
  switch (conn.type) {
    case 'tcp': return `tcp ${conn.host}:${conn.port}`;
    case 'windows': return `windows ${conn.method} ${conn.share ?? conn.printer}`;
    case 'com': return `com ${conn.port}`;
    case 'file': return `file ${conn.path}`;
    default: return conn.type;
  }
}

// TestOutput stands in for the printers in test mode: each job becomes one file
// <dir>/<nnnn>-<target>.bin (receipt, kitchen or drawer), numbered in the order printed and
// continuing after the files already there.
export class TestOutput {
  constructor(dir) {
    this.dir = dir;
    this.count = null;
    this.queue = Promise.resolve();
  }

  // Jobs are written one after another so that two at once never take the same number.
  write(target, bytes) {
    const written = this.queue.then(() => this.writeNext(target, bytes));
    this.queue = written.catch(() => {});
    return written;
  }

  async writeNext(target, bytes) {
    await mkdir(this.dir, { recursive: true });
    if (this.count === null) {
      const numbers = (await readdir(this.dir)).map((n) => parseInt(n, 10)).filter(Number.isInteger);
      this.count = Math.max(0, ...numbers);
    }
    this.count += 1;
    const name = `${String(this.count).padStart(4, '0')}-${target}.bin`;
    await writeFile(join(this.dir, name), bytes, { flag: 'wx' });
    return join(this.dir, name);
  }
}
