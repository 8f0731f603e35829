// The supervisor's benchmark figures, measured on the built Linux launcher and the real print
// bridge (run by scripts/bench.d/launcher):
//   - CPU use of the supervisor process while idle over 60 s (target: at most 0.1 % of one core);
//   - stop request written to supervisor gone (target: at most 450 ms);
//   - settings saved to the new bridge started (target: at most 450 ms), and to the new bridge
//     answering (450 ms plus the start of Node.js).
// Each latency is the median of BL_BENCH_RUNS runs (5); BL_BENCH_IDLE_S sets the idle span (60).

import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { atomicWrite } from '../../app/bridge/files.mjs';
import { count, health, healthy, makeInstall, requestStop, sleep, supervise, waitFor } from './lib.mjs';

const runs = Number(process.env.BL_BENCH_RUNS ?? 5);
const idleSeconds = Number(process.env.BL_BENCH_IDLE_S ?? 60);

// A stand-in for a test context: clean-up steps run at the end.
const cleanups = [];
const t = { after: (fn) => cleanups.push(fn) };

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (n) => `${n.toFixed(0)} ms`;

function fail(message) {
  console.error(`launcher bench: ${message}`);
  process.exitCode = 1;
}

// User plus system time of a process, all threads, in seconds.
async function cpuSeconds(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const ticks = Number(fields[11]) + Number(fields[12]); // utime, stime
  return ticks / Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
}

async function idleCpu() {
  const install = await makeInstall(t);
  const sup = supervise(t, install.root);
  if (!(await healthy(install.port))) return fail('the bridge did not answer');
  await sleep(2000);
  const before = await cpuSeconds(sup.proc.pid);
  const began = Date.now();
  await sleep(idleSeconds * 1000);
  const used = (await cpuSeconds(sup.proc.pid)) - before;
  const span = (Date.now() - began) / 1000;
  await requestStop(install.root);
  await sup.exited;
  return (100 * used) / span;
}

async function stopLatency() {
  const install = await makeInstall(t);
  const took = [];
  for (let i = 0; i < runs; i++) {
    const sup = supervise(t, install.root);
    if (!(await healthy(install.port))) return fail('the bridge did not answer');
    await sleep(500);
    const began = performance.now();
    await requestStop(install.root);
    const code = await sup.exited;
    took.push(performance.now() - began);
    if (code !== 0) fail(`the supervisor ended with ${code}`);
  }
  return median(took);
}

async function settingsLatency() {
  const install = await makeInstall(t);
  supervise(t, install.root);
  if (!(await healthy(install.port))) return fail('the bridge did not answer');
  const started = [];
  const answering = [];
  for (let i = 0; i < runs; i++) {
    await sleep(1000);
    const starts = await count(install.root, 'print bridge started');
    const width = 30 + i;
    const began = performance.now();
    await atomicWrite(join(install.root, 'data', 'bridge.config.json'), `{ "width": ${width} }\n`);
    if (!(await waitFor(async () => (await count(install.root, 'print bridge started')) > starts, { timeoutMs: 10000, stepMs: 2 }))) {
      return fail('no restart after the settings changed');
    }
    started.push(performance.now() - began);
    if (!(await waitFor(async () => (await health(install.port))?.width === width, { timeoutMs: 10000, stepMs: 5 }))) {
      return fail('the new bridge did not answer');
    }
    answering.push(performance.now() - began);
  }
  return { started: median(started), answering: median(answering) };
}

try {
  const stop = await stopLatency();
  const settings = await settingsLatency();
  const cpu = await idleCpu();
  const verdict = (ok) => (ok ? 'within target' : 'OVER TARGET');
  console.log();
  console.log(`Supervisor benchmark (Linux build, real print bridge; latencies: median of ${runs})`);
  console.log(`${'figure'.padEnd(48)} ${'measured'.padEnd(12)} target`);
  if (typeof cpu === 'number') {
    console.log(`${`CPU while idle over ${idleSeconds} s`.padEnd(48)} ${`${cpu.toFixed(3)} %`.padEnd(12)} <= 0.1 % of one core  ${verdict(cpu <= 0.1)}`);
  }
  if (typeof stop === 'number') {
    console.log(`${'stop request to supervisor gone'.padEnd(48)} ${ms(stop).padEnd(12)} <= 450 ms  ${verdict(stop <= 450)}`);
  }
  if (settings) {
    console.log(`${'settings saved to new bridge started'.padEnd(48)} ${ms(settings.started).padEnd(12)} <= 450 ms  ${verdict(settings.started <= 450)}`);
    console.log(`${'settings saved to new bridge answering'.padEnd(48)} ${ms(settings.answering).padEnd(12)} 450 ms + Node.js start`);
  }
} finally {
  for (const fn of cleanups.reverse()) await fn();
}
