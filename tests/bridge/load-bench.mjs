// The print bridge under load (run by scripts/bench.d/bridge-load), on the real Node.js with the
// shipped app tree, in two set-ups of its printers:
//   idle     both printers are network stand-ins that print at once;
//   stalled  the kitchen printer is a named pipe nobody reads (it never takes its bytes) and the
//            receipt printer takes connections but never reads; print jobs keep coming meanwhile.
// Figures: the health answer's and the till files' requests per second and latency, and the
// bridge's memory while idle and after the load, beside what the bridge did before printers
// were kept off its request path. Figures only: it fails only when the bridge does not answer.
//   BL_BENCH_SECONDS  seconds per load (5); BL_BENCH_CONNECTIONS  connections per load (32)

import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { appDir, copyAppTree, freePort, put, request, scope, sleep, startBridge, tempDir } from '../lib/bridge.mjs';
import { load } from '../lib/load.mjs';
import { fifoPrinter, tcpPrinter } from '../lib/printers.mjs';

const seconds = Number(process.env.BL_BENCH_SECONDS ?? 5);
const connections = Number(process.env.BL_BENCH_CONNECTIONS ?? 32);
const BEFORE = { health: '18.7k', static: '5.6-6.8k', idleMB: '48' };
const LATENCY_TARGET_MS = 200;

const STATIC = ['/index.html', '/css/base.css', '/css/till.css', '/js/till.js', '/js/outbox.js', '/js/receipt.js',
  '/assets/logo.svg', '/manifest.webmanifest', '/config.js'];

const rssMB = async (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(await readFile(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

async function bridgeWith(t, printers) {
  const root = await tempDir(t, 'bl-bench-');
  const release = join(root, 'releases', 'bench');
  await copyAppTree(release);
  await put(release, 'config.js', await readFile(join(appDir, 'config.example.js')));
  await put(release, 'bridge/bridge.config.json', JSON.stringify(printers));
  const bridge = await startBridge(t, release, { args: [], port: await freePort(), env: { BL_EPOS_ROOT: root, BL_EPOS_RELEASE: 'bench' } });
  if (!bridge.stdout().includes(' listening on ')) throw new Error(`the bridge did not start:\n${bridge.output()}`);
  return bridge;
}

// Print jobs from `clients` tills at once, each sending its next job 100 ms after an answer.
function printJobs(port, until, clients = 8) {
  const answers = new Map();
  let n = 0;
  const client = async (c) => {
    while (Date.now() < until) {
      const target = c % 2 ? 'kitchen' : 'receipt';
      const id = `bench-${c}-${n++}-${Date.now()}`;
      const res = await request(port, { method: 'POST', path: '/api/print', timeoutMs: 20000,
        body: { target, id, layout: { lines: [{ type: 'text', text: `Bench ticket ${id}` }, { type: 'pair', left: '1 x Pint', right: '£5.60' }] } } })
        .catch(() => ({ status: 'no answer' }));
      answers.set(res.status, (answers.get(res.status) ?? 0) + 1);
      await sleep(100);
    }
  };
  return Promise.all(Array.from({ length: clients }, (_, c) => client(c))).then(() => answers);
}

async function measure(t, name, printers, { stall = false } = {}) {
  const bridge = await bridgeWith(t, printers);
  await sleep(2000);
  const idleMB = await rssMB(bridge.proc.pid);
  const until = Date.now() + (2 * seconds + 2) * 1000;
  const jobs = stall ? printJobs(bridge.port, until) : null;
  if (stall) await sleep(1000); // the printers are stalled and jobs are waiting for them
  const health = await load({ port: bridge.port, paths: ['/api/health'], connections, seconds });
  const files = await load({ port: bridge.port, paths: STATIC, connections, seconds });
  const answers = jobs ? await jobs : null;
  const afterMB = await rssMB(bridge.proc.pid);
  if (health.requests === 0 || files.requests === 0) throw new Error(`${name}: the bridge did not answer`);
  await bridge.stop('SIGTERM');
  return { name, idleMB, afterMB, health, files, answers };
}

const t = scope();
try {
  const idle = await measure(t, 'idle', await (async () => {
    const r = await tcpPrinter(t);
    const k = await tcpPrinter(t);
    return { receipt: { type: 'tcp', host: '127.0.0.1', port: r.port }, kitchen: { type: 'tcp', host: '127.0.0.1', port: k.port } };
  })());
  const stalled = await measure(t, 'stalled', await (async () => {
    const r = await tcpPrinter(t, { mode: 'stalled' });
    const k = fifoPrinter(t, await tempDir(t, 'bl-bench-fifo-'));
    return { receipt: { type: 'tcp', host: '127.0.0.1', port: r.port }, kitchen: { type: 'file', path: k.path } };
  })(), { stall: true });

  const rate = (l) => `${(l.perSecond / 1000).toFixed(1)}k/s`;
  const ms = (x) => `${x.toFixed(1)} ms`;
  const row = (figure, a, b, before) => console.log(`${figure.padEnd(36)} ${a.padEnd(20)} ${b.padEnd(20)} ${before}`.trimEnd());
  console.log();
  console.log(`Print bridge under load (Node.js ${process.version}, ${connections} keep-alive connections, ${seconds} s per load)`);
  row('figure', 'printers idle', 'printers stalled', 'before');
  row('health answers', rate(idle.health), rate(stalled.health), `${BEFORE.health}/s`);
  row('till files (served set, mixed)', rate(idle.files), rate(stalled.files), `${BEFORE.static}/s`);
  row('health latency p50 / p99', `${ms(idle.health.latency.p50)} / ${ms(idle.health.latency.p99)}`,
    `${ms(stalled.health.latency.p50)} / ${ms(stalled.health.latency.p99)}`, '');
  row('till file latency p50 / p99', `${ms(idle.files.latency.p50)} / ${ms(idle.files.latency.p99)}`,
    `${ms(stalled.files.latency.p50)} / ${ms(stalled.files.latency.p99)}`, '');
  row('slowest health / till file answer', `${ms(idle.health.latency.max)} / ${ms(idle.files.latency.max)}`,
    `${ms(stalled.health.latency.max)} / ${ms(stalled.files.latency.max)}`, '');
  row('bridge memory idle (resident)', `${idle.idleMB.toFixed(1)} MB`, `${stalled.idleMB.toFixed(1)} MB`, `${BEFORE.idleMB} MB`);
  row('bridge memory after the load', `${idle.afterMB.toFixed(1)} MB`, `${stalled.afterMB.toFixed(1)} MB`, '');
  row('failed requests (health, files)', `${idle.health.failed}, ${idle.files.failed}`, `${stalled.health.failed}, ${stalled.files.failed}`, '');
  console.log(`print jobs while stalled, by answer: ${[...stalled.answers].map(([s, n]) => `${s}: ${n}`).join(', ')}`);
  const worst = Math.max(stalled.health.latency.p99, stalled.files.latency.p99);
  console.log(`p99 latency of health and till files with printers stalled: ${ms(worst)} (target ${LATENCY_TARGET_MS} ms): ` +
    `${worst <= LATENCY_TARGET_MS ? 'within target' : 'OVER TARGET'}`);
} finally {
  await t.run();
}
