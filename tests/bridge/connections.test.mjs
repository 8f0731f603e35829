// Idle, slow and too many connections: they are closed in time, and a flood of them does not keep
// the till page's requests from being answered.

import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { describe, it } from 'node:test';
import { limitConnections, serverOptions } from '../../app/bridge/connections.mjs';
import { freePort, makeRelease, request, sleep, startBridge, tempDir, waitFor } from './helpers.mjs';

// Opens a connection and sends text (nothing when empty); closed() tells whether the other side
// has ended it.
function connect(port, text = '') {
  const socket = net.connect(port, '127.0.0.1');
  let closed = false;
  socket.on('error', () => {});
  socket.on('close', () => { closed = true; });
  socket.on('data', () => {});
  const ready = new Promise((ok) => socket.once('connect', () => { if (text) socket.write(text); ok(); }));
  return { socket, ready, closed: () => closed };
}

const HALF_SENT_POST = 'POST /api/print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{"tar';

describe('connection limits', () => {
  const limits = { headersMs: 10_000, requestMs: 30_000, keepAliveMs: 5_000, idleMs: 300, maxConnections: 5 };

  async function server(t, handler = (req, res) => res.end('ok')) {
    const s = http.createServer(serverOptions(limits), handler);
    const counts = limitConnections(s, limits);
    await new Promise((ok) => s.listen(0, '127.0.0.1', ok));
    t.after(() => { s.closeAllConnections(); return new Promise((ok) => s.close(ok)); });
    return { port: s.address().port, counts };
  }

  it('closes a connection that sends no request, and one idle after its answer', async (t) => {
    const { port } = await server(t);
    const silent = connect(port);
    const used = connect(port, 'GET / HTTP/1.1\r\nHost: x\r\n\r\n');
    await Promise.all([silent.ready, used.ready]);
    assert.ok(await waitFor(() => silent.closed() && used.closed(), { timeoutMs: 3000 }));
  });

  it('makes room by closing idle connections first, then half-sent ones, never one being answered', async (t) => {
    let answering = 0;
    const { port, counts } = await server(t, (req, res) => {
      answering += 1;
      setTimeout(() => res.end('late'), 1500);
    });
    const open = async (text) => {
      const c = connect(port, text);
      await c.ready;
      await sleep(40);
      return c;
    };
    const busy = await open('GET /slow HTTP/1.1\r\nHost: x\r\n\r\n');
    assert.ok(await waitFor(() => answering === 1));
    const half = [await open(HALF_SENT_POST), await open(HALF_SENT_POST)];
    const idle = [await open(''), await open('')];
    // Five are open: each newcomer closes the oldest idle one while there is one.
    const newcomers = [await open(''), await open('')];
    assert.deepEqual(idle.map((c) => c.closed()), [true, true]);
    assert.deepEqual(half.map((c) => c.closed()), [false, false]);
    // Now only newcomers are idle: they go first; once none is, the oldest half-sent one goes.
    await open(HALF_SENT_POST);
    assert.deepEqual(newcomers.map((c) => c.closed()), [true, false]);
    await open(HALF_SENT_POST);
    await open(HALF_SENT_POST);
    assert.deepEqual(half.map((c) => c.closed()), [true, false]);
    assert.equal(busy.closed(), false, 'the request being answered keeps its connection');
    assert.equal(counts.shed(), 5);
    const answer = await new Promise((ok) => {
      let text = '';
      busy.socket.on('data', (d) => { text += d; if (text.includes('late')) ok(text); });
    });
    assert.match(answer, /^HTTP\/1\.1 200/);
  });
});

describe('the running bridge under a flood of idle and half-sent connections', () => {
  it('still answers the till page, and closes a silent connection within its limit', async (t) => {
    const dir = await makeRelease(await tempDir(t));
    const bridge = await startBridge(t, dir, { port: await freePort() });
    const flood = [];
    for (let i = 0; i < 300; i++) flood.push(connect(bridge.port, i % 2 ? HALF_SENT_POST : ''));
    await Promise.all(flood.map((c) => c.ready));
    await sleep(200);
    for (let round = 0; round < 5; round++) {
      const [health, css] = await Promise.all([
        request(bridge.port, { path: '/api/health', timeoutMs: 5000 }),
        request(bridge.port, { path: '/css/fixture.css', timeoutMs: 5000 }),
      ]);
      assert.equal(health.data.ok, true);
      assert.equal(css.text, 'body { color: #123456; }\n');
    }
    assert.ok(flood.some((c) => c.closed()), 'room was made by closing some of the flood');
    const late = connect(bridge.port);
    await late.ready;
    assert.ok(await waitFor(() => late.closed(), { timeoutMs: 15000, stepMs: 100 }), 'a silent connection is not kept');
    assert.ok(await waitFor(() => flood.every((c) => c.closed()), { timeoutMs: 35000, stepMs: 200 }), 'nor a half-sent request');
  });
});
