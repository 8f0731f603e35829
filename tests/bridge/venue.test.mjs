// The venue file on the real bridge: GET and PUT /api/venue on a scratch install root, the
// manager's PIN checked by the bridge, the atomic replace with its last good copy, a damaged
// file refused with the problem named, and the request rules that every till endpoint has.

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { hashPin } from '../../app/js/pin.js';
import { api, freePort, makeRelease, repo, request, scope, startBridge, tempDir } from './helpers.mjs';

const sampleText = await readFile(join(repo, 'docs', 'venue-data.sample.json'), 'utf8');
const mo = { id: 'mo', name: 'Mo', role: 'manager', pin: await hashPin('2468') };
const sam = { id: 'sam', name: 'Sam', role: 'staff', pin: await hashPin('1357') };
const withStaff = (staff, change = (d) => d) => change({ ...JSON.parse(sampleText), staff: structuredClone(staff) });

async function installRoot(t) {
  const root = await tempDir(t, 'bl-venue-');
  const release = join(root, 'releases', '0.8.2-b1');
  await makeRelease(release);
  await mkdir(join(root, 'data'), { recursive: true });
  await writeFile(join(root, 'current.json'), JSON.stringify({ release: '0.8.2-b1', appVersion: '0.8.2', buildSeq: 1 }));
  return { root, release, file: join(root, 'data', 'venue.json'), good: join(root, 'data', 'venue.last-good.json') };
}

describe('the venue file through the bridge', () => {
  let bridge;
  let inst;
  const t = scope();
  after(t.run);
  before(async () => {
    inst = await installRoot(t);
    bridge = await startBridge(t, inst.release, { port: await freePort(), env: { BL_EPOS_ROOT: inst.root } });
  });
  const put = (doc, approval) => api(bridge.port, 'PUT', '/api/venue', { doc, approval });

  it('has no venue file at first', async () => {
    const res = await api(bridge.port, 'GET', '/api/venue');
    assert.equal(res.status, 200);
    assert.deepEqual([res.data.ok, res.data.doc, res.data.from, res.data.damaged], [true, null, 'none', false]);
  });

  it('refuses a first venue without a manager, or with a PIN that is not its manager\'s', async () => {
    let res = await put(withStaff([]), { staffId: 'mo', pin: '2468' });
    assert.equal(res.status, 400);
    assert.match(res.data.error, /needs at least one manager/);
    res = await put(withStaff([mo, sam]), { staffId: 'mo', pin: '1357' });
    assert.equal(res.status, 403);
    assert.equal(res.data.error, 'That manager PIN is not right, so nothing was saved.');
    res = await put(withStaff([mo, sam]), { staffId: 'sam', pin: '1357' });
    assert.equal(res.status, 403, 'a member of staff who is not a manager cannot approve');
    assert.equal(existsSync(inst.file), false);
  });

  it('saves the first venue approved by the manager it sets up, whole and with a good copy', async () => {
    const res = await put(withStaff([mo, sam]), { staffId: 'mo', pin: '2468' });
    assert.equal(res.status, 200, JSON.stringify(res.data));
    assert.equal(res.data.ok, true);
    const text = await readFile(inst.file, 'utf8');
    assert.match(text, /^\{\n  "format": "brightledge-epos-venue",\n  "version": 1,\n  "name": "The Copper Kettle",/);
    assert.equal(await readFile(inst.good, 'utf8'), text);
    assert.deepEqual((await readdir(join(inst.root, 'data'))).sort(), ['venue.json', 'venue.last-good.json'], 'no .tmp file is left behind');
    assert.ok(!text.includes('2468') && !text.includes('1357'), 'no PIN in the file');
    const got = await api(bridge.port, 'GET', '/api/venue');
    assert.equal(got.data.from, 'file');
    assert.equal(got.data.doc.items.length, 11);
    assert.deepEqual(got.data.doc.staff.map((m) => m.id), ['mo', 'sam']);
    assert.equal(got.data.savedAt, res.data.savedAt);
  });

  it('takes changes only with a manager of the venue as it stands', async () => {
    const before = await readFile(inst.file);
    const usurper = { id: 'eve', name: 'Eve', role: 'manager', pin: await hashPin('0000') };
    let res = await put(withStaff([usurper]), { staffId: 'eve', pin: '0000' });
    assert.equal(res.status, 403, 'a manager the new data would add cannot approve it');
    res = await put(withStaff([mo, sam]), { staffId: 'mo', pin: '' });
    assert.equal(res.status, 403);
    assert.deepEqual(await readFile(inst.file), before);
    res = await put(withStaff([mo, sam], (d) => (d.items[0].price = 540, d)), { staffId: 'mo', pin: '2468' });
    assert.equal(res.status, 200);
    assert.equal(JSON.parse(await readFile(inst.file, 'utf8')).items[0].price, 540);
  });

  it('refuses damaged venue data with the problem named, and keeps the file', async () => {
    const before = await readFile(inst.file);
    for (const [damage, message] of [
      [(d) => (d.items[2].price = 2.5, d), /items\[2\] \("Lime & Soda"\)\.price: must be a whole number/],
      [(d) => (d.format = 'something else', d), /not a venue file/],
      [(d) => (d.staff[1].pin = '1357', d), /staff\[1\] \("Sam"\)\.pin: must be a PIN hash/],
    ]) {
      const res = await put(withStaff([mo, sam], damage), { staffId: 'mo', pin: '2468' });
      assert.equal(res.status, 400);
      assert.match(res.data.error, /^Nothing was saved\. This venue data cannot be used: /);
      assert.match(res.data.error, message);
    }
    const notObject = await request(bridge.port, { method: 'PUT', path: '/api/venue', body: '[1, 2]' });
    assert.equal(notObject.status, 400);
    assert.deepEqual(await readFile(inst.file), before);
  });

  it('uses the last good copy when the file was damaged on disk, and leaves the damaged file alone', async () => {
    await writeFile(inst.file, '{ "format": "brightledge-epos-venue", "items": [');
    const res = await api(bridge.port, 'GET', '/api/venue');
    assert.equal(res.status, 200);
    assert.equal(res.data.from, 'last-good');
    assert.equal(res.data.doc.items[0].price, 540);
    assert.match(res.data.warning, /^The venue file \(data\\venue\.json\) is damaged: the file is not valid JSON .*The till is using the last good copy, saved /);
    assert.equal(await readFile(inst.file, 'utf8'), '{ "format": "brightledge-epos-venue", "items": [');
    // A save made then is approved against the good copy and mends the file.
    const saved = await put(withStaff([mo, sam]), { staffId: 'mo', pin: '2468' });
    assert.equal(saved.status, 200);
    assert.equal((await api(bridge.port, 'GET', '/api/venue')).data.from, 'file');
  });

  it('says so when neither the file nor its copy can be used', async () => {
    const good = await readFile(inst.good);
    await writeFile(inst.file, '{}');
    await writeFile(inst.good, 'nonsense');
    const res = await api(bridge.port, 'GET', '/api/venue');
    assert.deepEqual([res.status, res.data.doc, res.data.damaged], [200, null, true]);
    assert.match(res.data.warning, /is damaged: the file is not a venue file .*There is no good copy to use/);
    await writeFile(inst.file, good);
    await writeFile(inst.good, good);
  });

  it('follows the request rules of every till endpoint', async () => {
    const before = await readFile(inst.file);
    for (const opts of [
      { method: 'GET', headers: { host: 'evil.example' } },
      { method: 'PUT', headers: { origin: 'http://evil.example' }, body: { doc: withStaff([mo]), approval: { staffId: 'mo', pin: '2468' } } },
      { method: 'PUT', headers: { 'sec-fetch-site': 'cross-site' }, body: { doc: withStaff([mo]), approval: { staffId: 'mo', pin: '2468' } } },
      { method: 'OPTIONS', headers: { origin: `http://127.0.0.1:${bridge.port}` } },
    ]) {
      const res = await request(bridge.port, { path: '/api/venue', ...opts });
      assert.equal(res.status, 403, JSON.stringify(opts.headers));
      assert.deepEqual(Object.keys(res.headers).filter((h) => h.startsWith('access-control-')), []);
    }
    assert.deepEqual(await readFile(inst.file), before);
    const health = await api(bridge.port, 'GET', '/api/health');
    assert.equal(health.data.lastError, null, 'refusals of the venue file are not printer problems');
  });
});

describe('guessing a manager PIN for the venue file', () => {
  const t = scope();
  after(t.run);

  it('waits longer after three wrong PINs, even for the right one, while the till is still served', async () => {
    const inst = await installRoot(t);
    await writeFile(inst.file, JSON.stringify(withStaff([mo])));
    const bridge = await startBridge(t, inst.release, { port: await freePort(), env: { BL_EPOS_ROOT: inst.root } });
    const put = (pin) => api(bridge.port, 'PUT', '/api/venue', { doc: withStaff([mo]), approval: { staffId: 'mo', pin } });
    const guesses = await Promise.all(['0001', '0002', '0003', '0004', '0005'].map(put));
    assert.deepEqual(guesses.map((g) => g.status), [403, 403, 403, 429, 429]);
    assert.match(guesses[3].data.error, /^Nothing was saved\. Too many wrong PINs\. Try again in \d+ seconds\.$/);
    assert.equal((await put('2468')).status, 429);
    assert.equal((await request(bridge.port, { path: '/css/base.css' })).status, 200);
    const health = await api(bridge.port, 'GET', '/api/health');
    assert.equal(health.status, 200);
    assert.equal(health.data.lastError, null, 'a refused venue save is not a printer problem');
    assert.match(bridge.stdout(), /venue file not saved: the manager PIN was not right/);
    assert.ok(!bridge.stdout().includes('0001'), 'PINs are never logged');
  });

  it('has no venue file when started without the install root', async () => {
    const dir = await tempDir(t);
    await makeRelease(dir);
    const bridge = await startBridge(t, dir, { port: await freePort() });
    const res = await api(bridge.port, 'GET', '/api/venue');
    assert.equal(res.status, 503);
    assert.match(res.data.error, /without its install folder/);
  });
});
