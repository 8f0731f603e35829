#!/usr/bin/env node
// Runs one installer (natively or under Wine) and times it from the outside, as a venue would
// see it: when each step began (from the install log, which the installer writes a line to as
// each step begins), when the till stopped and started answering on its port, and how much
// memory the installer's process took at most. Nothing in the installer is changed for this.
//
//   node tools/bench/timed-install.mjs --log FILE --port N [--limit SECONDS] -- PROGRAM ARGS...
//
//   --log    the install log the run writes (root/data/logs/install.log, as a Linux path)
//   --port   the till's port: probed every few milliseconds with GET /api/health
//   --limit  the run is ended after this many seconds (default 600)
//
// Prints key=value lines, times in seconds since the program was started:
//   ok            1 when the program exited with status 0
//   total         when it exited
//   stepN         when step N began
//   live          when the live check passed (its detail line in the log)
//   node_wait     from the start of step 8 until the new print bridge first answered well: the
//                 time Node.js takes to come up, which is not the installer's
//   outage        from the last good answer of the old print bridge until the live check passed:
//                 how long the till was out of service (only when a bridge answered at the start)
//   peak_kib      the highest resident set of the process (VmHWM; under Wine the Windows
//                 program's own process, whose peak working set Wine reports the same way)
import { spawn } from 'node:child_process';
import { closeSync, fstatSync, openSync, readFileSync, readSync, statSync } from 'node:fs';
import { request } from 'node:http';
import { performance } from 'node:perf_hooks';

const LIVE_PASSED = 'The print bridge is running and every till file is served correctly.';
const TICK_MS = 2;
const PROBE_GAP_MS = 5;

function parse(argv) {
  const o = { limit: 600 };
  const dash = argv.indexOf('--');
  if (dash < 0 || dash === argv.length - 1) usage();
  const own = argv.slice(0, dash);
  for (let i = 0; i < own.length; i += 2) {
    const [k, v] = [own[i], own[i + 1]];
    if (v === undefined) usage();
    if (k === '--log') o.log = v;
    else if (k === '--port') o.port = Number(v);
    else if (k === '--limit') o.limit = Number(v);
    else usage();
  }
  if (!o.log || !Number.isInteger(o.port) || !(o.limit > 0)) usage();
  o.command = argv.slice(dash + 1);
  return o;
}

function usage() {
  process.stderr.write('usage: node tools/bench/timed-install.mjs --log FILE --port N [--limit SECONDS] -- PROGRAM ARGS...\n');
  process.exit(2);
}

const now = () => performance.now() / 1000;

// The lines appended to the log from the moment the watch began (also a log that appears only
// later, or that the installer set aside and began afresh).
class LogWatch {
  constructor(path) {
    this.path = path;
    this.fd = null;
    this.ino = null;
    this.pos = 0;
    this.rest = '';
    this.open(true);
  }
  open(skipExisting) {
    try {
      this.fd = openSync(this.path, 'r');
    } catch {
      return;
    }
    const st = fstatSync(this.fd);
    this.ino = st.ino;
    this.pos = skipExisting ? st.size : 0;
  }
  lines() {
    if (this.fd !== null) {
      let ino = null;
      try {
        ino = statSync(this.path).ino;
      } catch {}
      if (ino !== null && ino !== this.ino) {
        const drained = this.read();
        closeSync(this.fd);
        this.fd = null;
        this.open(false);
        return [...drained, ...this.read()];
      }
    } else {
      this.open(false);
    }
    return this.read();
  }
  read() {
    if (this.fd === null) return [];
    const buf = Buffer.alloc(64 * 1024);
    let text = '';
    for (;;) {
      const n = readSync(this.fd, buf, 0, buf.length, this.pos);
      if (n <= 0) break;
      this.pos += n;
      text += buf.toString('utf8', 0, n);
    }
    const parts = (this.rest + text).split('\n');
    this.rest = parts.pop();
    return parts.map((l) => l.replace(/\r$/, ''));
  }
}

function peakKiB(pid) {
  try {
    const m = /VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// One GET /api/health on a fresh connection; resolves true for 200 with "ok": true.
function healthy(port) {
  return new Promise((resolve) => {
    const req = request({ host: '127.0.0.1', port, path: '/api/health', agent: false, timeout: 1000,
      headers: { connection: 'close' } }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { body += c; });
      res.on('end', () => {
        try {
          resolve(res.statusCode === 200 && JSON.parse(body).ok === true);
        } catch {
          resolve(false);
        }
      });
      res.on('error', () => resolve(false));
    });
    req.on('timeout', () => req.destroy());
    req.on('error', () => resolve(false));
    req.end();
  });
}

async function main() {
  const o = parse(process.argv.slice(2));
  const watch = new LogWatch(o.log);
  const steps = {};
  let live = null;
  let peak = 0;
  let exited = null;
  let status = null;
  const answers = [];  // [sent, answered, ok]

  const start = now();
  const child = spawn(o.command[0], o.command.slice(1), { stdio: ['ignore', 'ignore', 'ignore'] });
  child.on('error', (err) => {
    process.stderr.write(`timed-install: ${o.command[0]}: ${err.message}\n`);
    process.exit(1);
  });

  const scan = () => {
    const t = now() - start;
    for (const line of watch.lines()) {
      const m = /\bSTEP (\d+)\/\d+\b/.exec(line);
      if (m && steps[m[1]] === undefined) steps[m[1]] = t;
      if (live === null && line.includes(LIVE_PASSED)) live = t;
    }
    if (exited === null) peak = Math.max(peak, peakKiB(child.pid));
  };
  const ticker = setInterval(scan, TICK_MS);
  const killer = setTimeout(() => child.kill('SIGKILL'), o.limit * 1000);

  const probing = (async () => {
    while (exited === null) {
      const sent = now() - start;
      const ok = await healthy(o.port);
      answers.push([sent, now() - start, ok]);
      await new Promise((r) => setTimeout(r, PROBE_GAP_MS));
    }
  })();

  await new Promise((resolve) => child.on('exit', (code) => {
    exited = now() - start;
    status = code;
    resolve();
  }));
  clearTimeout(killer);
  clearInterval(ticker);
  scan();
  await probing;

  const out = { ok: status === 0 ? 1 : 0, total: exited };
  for (const [n, t] of Object.entries(steps)) out[`step${n}`] = t;
  if (live !== null) out.live = live;
  // The old bridge: good answers from the start of the run up to the first that was not.
  const firstBad = answers.findIndex((a) => !a[2]);
  if (firstBad > 0 && live !== null) out.outage = live - answers[firstBad - 1][1];
  if (steps[8] !== undefined) {
    const firstNew = answers.find((a) => a[2] && a[0] >= steps[8]);
    if (firstNew) out.node_wait = firstNew[1] - steps[8];
  }
  out.peak_kib = peak;
  for (const [k, v] of Object.entries(out)) {
    process.stdout.write(`${k}=${Number.isInteger(v) ? v : v.toFixed(3)}\n`);
  }
}

main();
