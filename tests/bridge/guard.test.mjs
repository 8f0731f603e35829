import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Approvals, ApprovalError, hashPin, requestRefusal } from '../../app/bridge/guard.mjs';
import { MANAGER_PIN_LIMITS, PinAttempts } from '../../app/js/pin-attempts.js';
import { api, freePort, makeRelease, request, scope, startBridge, tempDir } from './helpers.mjs';
import { makeInstall } from './update-fixtures.mjs';

const PORT = 8787;

describe('request rules', () => {
  const cases = [
    ['127.0.0.1 with the own port', 'GET', { host: '127.0.0.1:8787' }, true],
    ['localhost with the own port', 'GET', { host: 'localhost:8787' }, true],
    ['letter case and blanks ignored', 'GET', { host: '  LocalHost:8787 ' }, true],
    ['another host', 'GET', { host: 'example.com:8787' }, false],
    ['another port', 'GET', { host: '127.0.0.1:8788' }, false],
    ['no port', 'GET', { host: '127.0.0.1' }, false],
    ['no Host header', 'GET', {}, false],
    ['own origin', 'POST', { host: '127.0.0.1:8787', origin: 'http://127.0.0.1:8787' }, true],
    ['own origin by name', 'POST', { host: '127.0.0.1:8787', origin: 'http://localhost:8787' }, true],
    ['foreign origin', 'POST', { host: '127.0.0.1:8787', origin: 'http://evil.example' }, false],
    ['own host over https', 'POST', { host: '127.0.0.1:8787', origin: 'https://127.0.0.1:8787' }, false],
    ['origin with another port', 'POST', { host: '127.0.0.1:8787', origin: 'http://127.0.0.1:9999' }, false],
    ['null origin', 'POST', { host: '127.0.0.1:8787', origin: 'null' }, false],
    ['same-origin fetch', 'GET', { host: '127.0.0.1:8787', 'sec-fetch-site': 'same-origin' }, true],
    ['typed address', 'GET', { host: '127.0.0.1:8787', 'sec-fetch-site': 'none' }, true],
    ['cross-site fetch', 'GET', { host: '127.0.0.1:8787', 'sec-fetch-site': 'cross-site' }, false],
    ['same-site fetch', 'GET', { host: '127.0.0.1:8787', 'sec-fetch-site': 'same-site' }, false],
    ['pre-flight from the own origin', 'OPTIONS', { host: '127.0.0.1:8787', origin: 'http://127.0.0.1:8787' }, false],
  ];
  for (const [name, method, headers, allowed] of cases) {
    it(`${allowed ? 'allows' : 'refuses'} ${name}`, () => {
      assert.equal(requestRefusal(method, headers, PORT) === null, allowed);
    });
  }

  // HTTP's default port is left out of Host and Origin by clients and browsers.
  const onPort80 = [
    ['bare host', { host: '127.0.0.1' }, true],
    ['bare name with its origin', { host: 'localhost', origin: 'http://localhost' }, true],
    ['explicit :80', { host: 'localhost:80', origin: 'http://localhost:80' }, true],
    ['another host', { host: 'example.com' }, false],
    ['foreign origin', { host: 'localhost', origin: 'http://evil.example' }, false],
  ];
  for (const [name, headers, allowed] of onPort80) {
    it(`on port 80 ${allowed ? 'allows' : 'refuses'} ${name}`, () => {
      assert.equal(requestRefusal('GET', headers, 80) === null, allowed);
    });
  }
});

describe('request rules on the running bridge', () => {
  let bridge;
  const t = scope();
  after(t.run);
  before(async () => {
    const dir = await tempDir(t);
    await makeRelease(dir);
    bridge = await startBridge(t, dir, { port: await freePort() });
  });

  const refused = [
    ['another host', { headers: { host: 'evil.example' } }],
    ['another port', (port) => ({ headers: { host: `127.0.0.1:${port + 1}` } })],
    ['a foreign Origin', { method: 'POST', path: '/api/drawer', headers: { origin: 'http://evil.example' }, body: {} }],
    ['a cross-site Sec-Fetch-Site', { path: '/api/health', headers: { 'sec-fetch-site': 'cross-site' } }],
    ['OPTIONS', (port) => ({ method: 'OPTIONS', path: '/api/print', headers: { origin: `http://127.0.0.1:${port}`,
      'access-control-request-method': 'POST' } })],
  ];
  for (const [name, make] of refused) {
    it(`answers 403 with ok false to ${name}, without cross-origin headers`, async () => {
      const opts = typeof make === 'function' ? make(bridge.port) : make;
      const res = await request(bridge.port, { path: '/api/health', ...opts });
      assert.equal(res.status, 403);
      assert.equal(res.json().ok, false);
      assert.deepEqual(Object.keys(res.headers).filter((h) => h.startsWith('access-control-')), []);
    });
  }

  it('serves a request naming localhost with its own port', async () => {
    const res = await request(bridge.port, { path: '/api/health', headers: { host: `localhost:${bridge.port}` } });
    assert.equal(res.status, 200);
    assert.equal(res.json().ok, true);
    assert.deepEqual(Object.keys(res.headers).filter((h) => h.startsWith('access-control-')), []);
  });
});

describe('manager approvals', () => {
  const pin = hashPin('2468');

  it('issues a one-use token for the right PIN', async () => {
    const approvals = new Approvals();
    const { token } = await approvals.issue('2468', pin);
    assert.equal(approvals.take(token), true);
    assert.equal(approvals.take(token), false);
  });

  it('lets a token lapse after its time', async () => {
    let now = 1_000_000;
    const approvals = new Approvals({ ttlMs: 120_000, now: () => now });
    const { token } = await approvals.issue('2468', pin);
    now += 120_000;
    assert.equal(approvals.take(token), false);
  });

  const refusals = [
    ['a wrong PIN', '1357', pin, /not right/],
    ['an empty PIN', '', pin, /Enter the manager PIN/],
    ['no PIN set', '2468', null, /no manager PIN has been set/],
    ['a damaged PIN setting', '2468', { scheme: 'scrypt', salt: 'zz', hash: 'zz' }, /no manager PIN has been set/],
  ];
  for (const [name, given, setting, message] of refusals) {
    it(`refuses ${name}`, async () => {
      await assert.rejects(new Approvals().issue(given, setting), (err) => err instanceof ApprovalError && message.test(err.message));
    });
  }

  it('never accepts a token it did not issue', () => {
    assert.equal(new Approvals().take('0'.repeat(48)), false);
  });
});

describe('guessing the manager PIN', () => {
  it('is slowed down after three wrong PINs and locked after ten, until the right PIN', () => {
    let now = 0;
    const attempts = new PinAttempts({ limits: MANAGER_PIN_LIMITS, now: () => now });
    // The wait after each wrong PIN, in seconds; null: none.
    const waits = [];
    for (let i = 0; i < 12; i++) {
      const locked = attempts.failed();
      assert.equal(attempts.locked, locked, `wrong PIN ${i + 1}: a lock-out is reported as one`);
      const wait = attempts.wait();
      waits.push(wait ? `${wait / 1000}${locked ? ' locked' : ''}` : null);
      now = Math.max(now, attempts.until);
      assert.equal(attempts.locked, false, 'a lock-out that has passed no longer holds');
    }
    assert.deepEqual(waits, [null, null, '1', '2', '4', '8', '16', '32', '64', '900 locked', '900 locked', '900 locked']);
    attempts.succeeded();
    assert.equal(attempts.wait(), 0);
    attempts.failed();
    assert.equal(attempts.wait(), 0, 'after the right PIN, a slip costs nothing again');
  });

  it('answers during a wait or a lock-out without checking, and says until when', async () => {
    let now = Date.parse('2026-12-20T14:00:00');
    const locks = [];
    const approvals = new Approvals({ now: () => now, onLock: (until) => locks.push(until) });
    const pin = hashPin('2468');
    for (let i = 0; i < 3; i++) await assert.rejects(approvals.issue('1111', pin), /not right/);
    await assert.rejects(approvals.issue('2468', pin), (err) => err.status === 429 && /Wait 1 second, then try again/.test(err.message),
      'even the right PIN waits its turn');
    for (let i = 3; i < 10; i++) {
      now = Math.max(now, approvals.attempts.until);
      await assert.rejects(approvals.issue('1111', pin), /not right/);
    }
    assert.deepEqual(locks, [now + 15 * 60_000]);
    await assert.rejects(approvals.issue('2468', pin),
      (err) => err.status === 429 && err.message === 'Too many wrong manager PINs: PIN entry is locked until 14:' +
        `${new Date(now + 15 * 60_000).toTimeString().slice(3, 5)}. Try again then.`);
    now += 15 * 60_000;
    assert.ok((await approvals.issue('2468', pin)).token);
  });

  it('checks one PIN at a time, so a burst of guesses is turned away at once', async (t) => {
    const install = await makeInstall(t, { feedUrl: '' });
    const bridge = await startBridge(t, install.live, { port: await freePort(), env: { BL_EPOS_ROOT: install.root } });
    const burst = await Promise.all(Array.from({ length: 40 }, () => api(bridge.port, 'POST', '/api/update/approve', { pin: '0000' })));
    const statuses = burst.map((r) => r.status).sort();
    // Checked side by side, all 40 would be answered "not right". One at a time, a busy computer
    // may finish a check before the next request is read, but never more than the three free
    // tries get through before the waits begin.
    const checked = statuses.filter((s) => s === 403).length;
    assert.ok(checked >= 1 && checked <= 3, `at most three PINs checked (${statuses})`);
    assert.equal(statuses.filter((s) => s === 429).length, 40 - checked);
    assert.ok(burst.some((r) => r.data.error === 'The last PIN is still being checked. Try again in a moment.'));
  });
});
