// Sends finished printer bytes to a receipt or kitchen printer over one of the four connection
// types of the printer settings, or, in test mode, into numbered files.
//
//   tcp      raw socket to host:port (9100 by default), as network receipt printers expect
//   windows  method "copy": the bytes written straight to the printer share (\\localhost\receipt);
//            method "spooler": handed to the Windows spooler as a RAW job by raw-print.ps1
//   com      serial port (COM3 at 9600 baud, set with mode.com first); on other systems the
//            port is a device path such as /dev/ttyUSB0, used at its present speed
//   file     appended to a file (a relative path is taken from the bridge folder)

import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { appendFile, mkdir, readdir, rm, writeFile } from 'node:fs/promises';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, isAbsolute, join } from 'node:path';

const SEND_TIMEOUT_MS = 10_000;

function run(program, args) {
  return new Promise((resolve, reject) => {
    execFile(program, args, { windowsHide: true, timeout: 30_000 }, (err, stdout, stderr) => {
      if (err) reject(new Error(`${program} failed: ${(stderr || stdout || err.message).toString().trim()}`));
      else resolve();
    });
  });
}

function sendTcp({ host, port }, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host, port });
    let done = false;
    const finish = (err) => {
      if (done) return;
      done = true;
      socket.destroy();
      if (err) reject(err); else resolve();
    };
    socket.setTimeout(SEND_TIMEOUT_MS, () => finish(new Error(`the printer at ${host}:${port} did not answer in time`)));
    socket.on('error', (err) => finish(new Error(`the printer at ${host}:${port} could not be reached: ${err.message}`)));
    socket.on('connect', () => socket.end(bytes));
    socket.on('close', () => finish());
  });
}

async function sendWindows(conn, bytes, bridgeDir) {
  if (process.platform !== 'win32') throw new Error('printing to a Windows printer works only on Windows');
  if (conn.method === 'copy') {
    const target = conn.share ?? `\\\\localhost\\${conn.printer}`;
    if (!/^\\\\[^\\/:*?"<>|]+\\[^\\/:*?"<>|]+$/.test(target)) throw new Error(`"${target}" is not a printer share such as \\\\localhost\\receipt`);
    await writeFile(target, bytes);
    return;
  }
  const job = join(tmpdir(), `brightledge-print-${randomBytes(6).toString('hex')}.bin`);
  await writeFile(job, bytes);
  try {
    await run('powershell.exe', ['-NoProfile', '-NonInteractive', '-ExecutionPolicy', 'Bypass',
      '-File', join(bridgeDir, 'windows', 'raw-print.ps1'), '-PrinterName', conn.printer ?? conn.share, '-Path', job]);
  } finally {
    await rm(job, { force: true });
  }
}

async function sendCom({ port, baud }, bytes) {
  if (process.platform !== 'win32') {
    await writeFile(port, bytes, { flag: 'a' });
    return;
  }
  if (!/^COM[1-9][0-9]{0,2}$/i.test(port)) throw new Error(`"${port}" is not a serial port name such as COM3`);
  await run('mode.com', [`${port}:`, `BAUD=${baud}`, 'PARITY=N', 'DATA=8', 'STOP=1']);
  await writeFile(`\\\\.\\${port}`, bytes);
}

async function sendFile({ path }, bytes, bridgeDir) {
  const target = isAbsolute(path) ? path : join(bridgeDir, path);
  await mkdir(dirname(target), { recursive: true });
  await appendFile(target, bytes);
}

// sendToPrinter delivers one job; it rejects with a sentence naming what went wrong.
export async function sendToPrinter(conn, bytes, bridgeDir) {
  switch (conn.type) {
    case 'tcp': return sendTcp(conn, bytes);
    case 'windows': return sendWindows(conn, bytes, bridgeDir);
    case 'com': return sendCom(conn, bytes);
    case 'file': return sendFile(conn, bytes, bridgeDir);
    default: throw new Error(`unknown printer connection type ${conn.type}`);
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
    const job = this.queue.then(() => this.writeNext(target, bytes));
    this.queue = job.catch(() => {});
    return job;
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
