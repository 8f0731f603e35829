// A small HTTP load generator for the bridge's benchmarks: keep-alive connections on 127.0.0.1,
// one request at a time each, spread over worker threads so that the generator is not what limits
// the figures. Only what the bridge sends is understood: answers with a Content-Length. An answer
// that is not a 200, or that has not come 5 s after the load's end, is counted as failed.
//
//   const { requests, perSecond, latency } = await load({ port, paths, connections, seconds })
//   latency: {p50, p99, max} in milliseconds.

import net from 'node:net';
import { availableParallelism } from 'node:os';
import { isMainThread, parentPort, Worker, workerData } from 'node:worker_threads';

const percentile = (sorted, p) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))] : NaN);

export async function load({ port, paths, connections = 32, seconds = 5, workers = Math.min(4, availableParallelism()) }) {
  const share = Array.from({ length: workers }, (_, i) => Math.floor(connections / workers) + (i < connections % workers ? 1 : 0));
  const results = await Promise.all(share.filter((n) => n > 0).map((n) => new Promise((ok, reject) => {
    const worker = new Worker(new URL(import.meta.url), { workerData: { port, paths, connections: n, seconds } });
    worker.once('message', ok);
    worker.once('error', reject);
  })));
  const latencies = Float64Array.from(results.flatMap((r) => [...r.latencies])).sort();
  const requests = results.reduce((n, r) => n + r.requests, 0);
  const failed = results.reduce((n, r) => n + r.failed, 0);
  return {
    requests,
    failed,
    perSecond: requests / seconds,
    latency: { p50: percentile(latencies, 0.5), p99: percentile(latencies, 0.99), max: latencies[latencies.length - 1] ?? NaN },
  };
}

// An answer still missing this long after the end of the load counts as failed.
const GRACE_MS = 5000;

// One connection's loop: send, read the whole answer, note the time, send the next.
function connection({ port, paths, until }, offset, resolve) {
  const latencies = [];
  let requests = 0;
  let failed = 0;
  let buffer = Buffer.alloc(0);
  let sentAt = 0;
  let n = offset;
  const socket = net.connect(port, '127.0.0.1');
  const deadline = setTimeout(() => {
    socket.destroy();
    resolve({ latencies, requests, failed: failed + 1 });
  }, until - Date.now() + GRACE_MS);
  const done = (result) => {
    clearTimeout(deadline);
    resolve(result);
  };
  const send = () => {
    if (Date.now() >= until) {
      socket.end();
      done({ latencies, requests, failed });
      return;
    }
    const path = paths[n++ % paths.length];
    sentAt = performance.now();
    socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
  };
  socket.on('connect', send);
  socket.on('error', () => done({ latencies, requests, failed: failed + 1 }));
  socket.on('data', (chunk) => {
    buffer = buffer.length ? Buffer.concat([buffer, chunk]) : chunk;
    for (;;) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const head = buffer.subarray(0, end).toString('latin1');
      const length = Number(/\r\ncontent-length: *(\d+)/i.exec(head)?.[1] ?? 0);
      if (buffer.length < end + 4 + length) return;
      buffer = buffer.subarray(end + 4 + length);
      requests += 1;
      if (!head.startsWith('HTTP/1.1 200')) failed += 1;
      latencies.push(performance.now() - sentAt);
      send();
    }
  });
}

if (!isMainThread && workerData?.paths) {
  const { port, paths, connections, seconds } = workerData;
  const until = Date.now() + seconds * 1000;
  const all = [];
  for (let i = 0; i < connections; i++) all.push(new Promise((ok) => connection({ port, paths, until }, i, ok)));
  const results = await Promise.all(all);
  parentPort.postMessage({
    latencies: Float64Array.from(results.flatMap((r) => r.latencies)),
    requests: results.reduce((n, r) => n + r.requests, 0),
    failed: results.reduce((n, r) => n + r.failed, 0),
  });
}
