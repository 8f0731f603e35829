import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { RefusalLog } from '../../app/bridge/refusal-log.mjs';
import { freePort, makeRelease, portIsFree, request, sleep, startBridge, tempDir } from './helpers.mjs';

const bridgeConfig = (obj) => ({ 'bridge/bridge.config.json': JSON.stringify(obj) });

describe('start-up contract', () => {
  it('listens on BL_BRIDGE_PORT 9000 over a configured 8787', async (t) => {
    // 9000 is the value that matters; a machine where something else holds it gets another free port.
    const port = (await portIsFree(9000)) ? 9000 : await freePort();
    const dir = await makeRelease(await tempDir(t), bridgeConfig({ port: 8787 }));
    const bridge = await startBridge(t, dir, { port });
    assert.equal(bridge.port, port, bridge.stdout());
    const res = await request(port, { path: '/api/health' });
    assert.equal(res.json().ok, true);
    assert.equal((await request(port, { path: '/api/health', headers: { host: '127.0.0.1:8787' } })).status, 403);
  });

  for (const value of ['0', '', 'abc']) {
    it(`uses the configured port when BL_BRIDGE_PORT is ${JSON.stringify(value)}`, async (t) => {
      const port = await freePort();
      const dir = await makeRelease(await tempDir(t), bridgeConfig({ port }));
      const bridge = await startBridge(t, dir, { env: { BL_BRIDGE_PORT: value } });
      assert.equal(bridge.port, port, bridge.stdout());
    });
  }

  const settingsCases = [
    ['BL_DRAWER_KICK=0 over drawerKick true', { drawerKick: true }, { BL_DRAWER_KICK: '0' }, { drawerKick: false }],
    ['BL_DRAWER_KICK=1 over drawerKick false', { drawerKick: false }, { BL_DRAWER_KICK: '1' }, { drawerKick: true }],
    ['the venue file over the template', { width: 32, kitchen: { type: 'tcp', host: '127.0.0.1', codePage: 1252 } }, {}, { width: 32, kitchen: 'tcp', receipt: 'windows' }],
    ['the template alone', null, {}, { width: 48, drawerKick: true, receipt: 'windows' }],
  ];
  for (const [name, venue, env, expected] of settingsCases) {
    it(`reports ${name} in its health answer`, async (t) => {
      const dir = await makeRelease(await tempDir(t), venue ? bridgeConfig(venue) : {});
      const bridge = await startBridge(t, dir, { port: await freePort(), env });
      const health = (await request(bridge.port, { path: '/api/health' })).json();
      for (const [k, v] of Object.entries(expected)) assert.equal(health[k], v, k);
    });
  }

  const damaged = [
    ['a damaged bridge.config.json', { 'bridge/bridge.config.json': '{"port": 8787,' }, {}, /bridge\.config\.json is damaged/],
    ['a damaged template', { 'bridge/bridge.config.example.json': 'not json' }, {}, /bridge\.config\.example\.json is damaged/],
    ['a printer of an unknown type', bridgeConfig({ receipt: { type: 'usb' } }), {}, /receipt\.type must be one of tcp, windows, com, file/],
    ['a printer code page it cannot print', bridgeConfig({ kitchen: { type: 'file', path: 'k.bin', codePage: 437 } }), {}, /kitchen\.codePage must be one of 858, 1252/],
    ['a damaged dojo.config.json', { 'bridge/dojo.config.json': '[1, 2' }, {}, /dojo\.config\.json is damaged/],
    ['an http card service', { 'bridge/dojo.config.json': '{"apiBase": "http://api.example"}' }, {}, /apiBase must be an https address/],
    ['a wrong BL_DRAWER_KICK', {}, { BL_DRAWER_KICK: 'maybe' }, /BL_DRAWER_KICK must be 1 or 0/],
  ];
  for (const [name, files, env, line] of damaged) {
    it(`refuses to start with ${name}, saying why`, async (t) => {
      const dir = await makeRelease(await tempDir(t), files);
      const bridge = await startBridge(t, dir, { port: await freePort(), env });
      assert.equal(await bridge.exited, 1);
      assert.match(bridge.stdout(), /print bridge cannot start: /);
      assert.match(bridge.stdout(), line);
      assert.match(await readFile(join(dir, 'bridge', 'logs', 'bridge.log'), 'utf8'), line);
    });
  }

  it('ignores the _examples of the template', async (t) => {
    const template = JSON.parse(await readFile(join(await makeRelease(await tempDir(t)), 'bridge', 'bridge.config.example.json'), 'utf8'));
    template._examples = { receipt: { type: 'nonsense' }, port: 'not a port' };
    const dir = await makeRelease(await tempDir(t), { 'bridge/bridge.config.example.json': JSON.stringify(template) });
    const bridge = await startBridge(t, dir, { port: await freePort() });
    assert.equal((await request(bridge.port, { path: '/api/health' })).json().receipt, 'windows');
  });
});

describe('the bridge log', () => {
  it('writes ISO-timed lines to bridge/logs/bridge.log and the same lines to standard output', async (t) => {
    const dir = await makeRelease(await tempDir(t));
    const bridge = await startBridge(t, dir, { port: await freePort() });
    await request(bridge.port, { path: '/api/health', headers: { host: 'evil.example' } });
    await bridge.stop();
    const log = await readFile(join(dir, 'bridge', 'logs', 'bridge.log'), 'utf8');
    const lines = log.trimEnd().split('\n');
    assert.ok(lines.length >= 2);
    for (const line of lines) assert.match(line, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z \S/);
    assert.ok(lines.some((l) => l.includes('refused GET /api/health')));
    assert.equal(bridge.stdout(), log);
  });

  for (const [size, rotated] of [[2_000_001, true], [2_000_000, false]]) {
    it(`${rotated ? 'sets aside' : 'keeps'} a log of ${size} bytes`, async (t) => {
      const dir = await makeRelease(await tempDir(t), { 'bridge/logs/bridge.log': 'x'.repeat(size - 1) + '\n' });
      const bridge = await startBridge(t, dir, { port: await freePort() });
      assert.ok(bridge.port);
      const old = await stat(join(dir, 'bridge', 'logs', 'bridge.log.old')).catch(() => null);
      const current = await stat(join(dir, 'bridge', 'logs', 'bridge.log'));
      if (rotated) {
        assert.equal(old.size, size);
        assert.ok(current.size < 1000);
      } else {
        assert.equal(old, null);
        assert.ok(current.size > size);
      }
    });
  }
});

describe('refused requests in the log', () => {
  it('are summed up: the first in full, then a count per minute while more come', async () => {
    const lines = [];
    const refusals = new RefusalLog((l) => lines.push(l), { windowMs: 50 });
    refusals.note('GET', '/a', 'request for another host (evil.example)');
    for (let i = 0; i < 500; i++) refusals.note('GET', `/b${i}`, 'cross-site request (cross-site)');
    assert.deepEqual(lines, ['refused GET /a: request for another host (evil.example)']);
    await sleep(200);
    assert.deepEqual(lines.slice(1), ['refused 500 more requests in the last minute (the latest: GET /b499: cross-site request (cross-site))'],
      'one summary, and nothing for the quiet minute after it');
    refusals.note('GET', '/c', 'x');
    refusals.note('POST', '/d', 'y');
    assert.equal(lines[2], 'refused GET /c: x', 'after a quiet minute the next refusal is in full again');
    refusals.flush();
    assert.equal(lines[3], 'refused 1 more request in the last minute (the latest: POST /d: y)');
    assert.equal(lines.length, 4);
  });

  it('keep the log of a bridge small under a flood, and are summed up when it stops', async (t) => {
    const dir = await makeRelease(await tempDir(t));
    const bridge = await startBridge(t, dir, { port: await freePort() });
    for (let i = 0; i < 50; i++) {
      await Promise.all(Array.from({ length: 20 }, () => request(bridge.port, { path: '/api/health', headers: { host: 'evil.example' } })));
    }
    await bridge.stop('SIGTERM');
    const log = await readFile(join(dir, 'bridge', 'logs', 'bridge.log'), 'utf8');
    const refused = log.split('\n').filter((l) => l.includes(' refused '));
    assert.equal(refused.length, 2, log);
    assert.match(refused[0], /refused GET \/api\/health: request for another host \(evil\.example\)$/);
    assert.match(refused[1], /refused 999 more requests in the last minute/);
  });
});

describe('the card relay keeps the Dojo key on the computer', () => {
  it('answers from the practice terminal and never shows or logs the key', async (t) => {
    const key = 'sk_live_KEY_THAT_MUST_STAY_HERE_123';
    const dir = await makeRelease(await tempDir(t), {
      'bridge/dojo.config.json': JSON.stringify({ useMock: true, apiKey: key, softwareHouseId: 'sh1' }),
    });
    const bridge = await startBridge(t, dir, { port: await freePort() });
    const answers = [];
    const call = async (method, path, body) => {
      const res = await request(bridge.port, { method, path, body });
      answers.push(res.body.toString('utf8'));
      return res.json();
    };
    assert.deepEqual(await call('GET', '/api/card/status'), { ok: true, mock: true, liveReady: false });
    const terminals = await call('GET', '/api/card/terminals');
    const intent = await call('POST', '/api/card/payment-intents', { amount: 1250, currency: 'GBP', reference: 'T1' });
    assert.equal(intent.ok, true);
    assert.equal(intent.data.amount.value, 1250);
    const session = await call('POST', '/api/card/terminal-sessions', { terminalId: terminals.data[0].terminalId, paymentIntentId: intent.data.id });
    assert.equal(session.data.status, 'InitiateRequested');
    const bad = await call('POST', '/api/card/payment-intents', { amount: -5 });
    assert.equal(bad.ok, false);
    const unknown = await request(bridge.port, { path: '/api/card/../health' });
    assert.notEqual(unknown.status, 200);
    assert.equal((await call('GET', '/api/card/refunds')).ok, false);
    await bridge.stop();
    const log = await readFile(join(dir, 'bridge', 'logs', 'bridge.log'), 'utf8');
    for (const text of [...answers, log, bridge.stdout()]) assert.ok(!text.includes(key));
  });
});
