// The online-update trial end to end: the real bridge's updater fetches a release from a local
// feed, switches to it and ends itself; the real supervisor starts the new release, tests it live
// and keeps it or puts the previous release and the venue's files back.

import assert from 'node:assert/strict';
import { cp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import {
  api, applyUpdate, buildUpdate, count, current, exists, feedServer, healthy, makeInstall, makeRelease, OLD, put, releases,
  result, sha256, sleep, status, supervise, supervisorLines, tempDir, waitFor, waitForLine,
} from './lib.mjs';
import { NOT_UNDONE_TITLE, updateView } from '../../app/js/update-view.js';

const TEST_FEED = { BL_EPOS_ALLOW_TEST_FEED: '1' };
const ROLLED_BACK = 'The update did not pass its checks, so your previous version was put back. Your settings were not changed.';

// The uninstall entry of a Linux desktop, in a home folder of the test's own.
const entryFile = (home) => join(home, '.local', 'share', 'applications', 'brightledge-epos-uninstall.desktop');
const entryKey = (text, key) => text.match(new RegExp(`^${key}=(.*)$`, 'm'))?.[1];

// An installed till with its supervisor running and a feed offering `update` (made by `make`).
// With `entry`, the supervisor's home holds the uninstall entry the installer made for the root.
async function tillWithUpdate(t, { state = true, version = '0.9.0', buildSeq = 2026123101, extra = {}, entry = false } = {}) {
  const feed = await feedServer(t);
  const install = await makeInstall(t, { feedUrl: feed.url, state });
  const update = await buildUpdate(t, install, { version, buildSeq, extra });
  feed.offer(update);
  let env = TEST_FEED;
  if (entry) {
    install.home = await tempDir(t, 'bl-home-');
    await put(install.home, '.local/share/applications/brightledge-epos-uninstall.desktop',
      `[Desktop Entry]\nType=Application\nName=Uninstall Brightledge EPOS\nX-Brightledge-DisplayVersion=${OLD.version}\n` +
      `X-Brightledge-ReleaseId=${OLD.id}\nX-Brightledge-InstallLocation=${install.root}\n`);
    env = { ...TEST_FEED, HOME: install.home, XDG_DATA_HOME: '' };
  }
  const sup = supervise(t, install.root, { env });
  assert.ok(await healthy(install.port), 'the old release answers');
  return { install, update, sup, root: install.root };
}

async function waitForResult(root, timeoutMs = 60000) {
  assert.ok(await waitFor(async () => (await result(root))?.at, { timeoutMs, stepMs: 100 }), 'a result was written');
  return result(root);
}

// The end of every failed trial: the result, the previous release live again with the
// current.json saved before the switch, the new release gone, the bridge answering again.
async function assertRolledBack(root, update, reason, { backupCurrent }) {
  // The next cycle starts the previous release only once the trial's end is complete.
  assert.ok(await waitForLine(root, `print bridge started (release ${OLD.id}`, { n: 2, timeoutMs: 60000 }),
    (await supervisorLines(root)).join('\n'));
  const res = await waitForResult(root);
  assert.deepEqual(
    { ok: res.ok, rolledBack: res.rolledBack, from: res.from, to: res.to, fromVersion: res.fromVersion, toVersion: res.toVersion, message: res.message },
    { ok: false, rolledBack: true, from: OLD.id, to: update.id, fromVersion: OLD.version, toVersion: update.version, message: ROLLED_BACK },
  );
  assert.equal(await count(root, `online update to ${update.id} failed its test (${reason}); putting ${OLD.id} back`), 1,
    (await supervisorLines(root)).join('\n'));
  assert.equal(await readFile(join(root, 'current.json'), 'utf8'), backupCurrent, 'current.json from the backup');
  assert.equal(await exists(join(root, 'releases', update.id)), false, 'the new release is removed');
  assert.equal(await exists(join(root, 'data', 'run', 'update-pending.json')), false);
}

// The saved current.json of the one backup the updater made.
async function backupOf(root) {
  const pending = JSON.parse(await readFile(join(root, 'data', 'run', 'update-pending.json'), 'utf8'));
  return { dir: pending.backupDir, current: await readFile(join(pending.backupDir, 'current.json'), 'utf8') };
}

describe('online update', { concurrency: 2 }, () => {
  it('a good release passes, old releases go and the previous one stays', async (t) => {
    const { install, update, root } = await tillWithUpdate(t, { entry: true });
    await makeRelease(join(root, 'releases', '0.7.0-b2026110101'), { version: '0.7.0', buildSeq: 2026110101 });
    await put(root, 'releases/0.9.0-b2026123101.staging/leftover', 'x');

    const answer = await applyUpdate(install.port);
    assert.equal(answer.to, update.id);
    const res = await waitForResult(root);
    assert.equal(res.ok, true);
    assert.equal(res.rolledBack, false);
    assert.equal(res.message, 'Updated to version 0.9.0. The new version was started and checked.');
    assert.deepEqual([res.from, res.to, res.fromVersion, res.toVersion], [OLD.id, update.id, OLD.version, '0.9.0']);

    const lines = await supervisorLines(root);
    const stopped = lines.indexOf('print bridge stopped: <nil>');
    assert.ok(stopped > 0, lines.join('\n'));
    assert.match(lines[stopped + 1], new RegExp(`^print bridge started \\(release ${update.id}, port ${install.port}, pid \\d+\\)$`));
    assert.equal(lines[stopped + 2], `testing the new version ${update.id} for real`);
    assert.equal(lines[stopped + 3], `online update to ${update.id} passed its test`);
    // Restarted without the 6 s delay of a crashed bridge: the log's own time stamps (whole
    // seconds) of the two lines are closer than that delay, however busy the computer is.
    const log = await readFile(join(root, 'data', 'logs', 'bridge.log'), 'utf8');
    const stampOf = (text) => Date.parse(log.split('\r\n').find((l) => l.endsWith(text)).slice(0, 19).replace(' ', 'T'));
    assert.ok(stampOf(lines[stopped + 1]) - stampOf('print bridge stopped: <nil>') < 5000, 'no restart delay');

    // Pruning comes last, just after the result is written.
    const kept = [OLD.id, update.id].sort();
    await waitFor(async () => JSON.stringify(await releases(root)) === JSON.stringify(kept));
    assert.deepEqual(await releases(root), kept);
    const cur = await current(root);
    assert.deepEqual([cur.release, cur.previous], [update.id, OLD.id]);
    assert.equal(await exists(join(root, 'data', 'run', 'update-pending.json')), false);
    assert.equal((await status(root)).release, update.id);
    assert.ok(await healthy(install.port));

    // The list of installed programs follows: the entry names the new version and release.
    const entry = await readFile(entryFile(install.home), 'utf8');
    assert.deepEqual(['X-Brightledge-DisplayVersion', 'X-Brightledge-ReleaseId', 'X-Brightledge-InstallLocation'].map((k) => entryKey(entry, k)),
      ['0.9.0', update.id, root], entry);
  });

  it('a release whose bridge fails at start is rolled back with the venue files', async (t) => {
    const { install, update, root } = await tillWithUpdate(t, { version: '0.9.1', buildSeq: 2026123102, extra: { 'bridge/bridge.config.example.json': '{ damaged' }, entry: true });
    const entryBefore = await readFile(entryFile(install.home), 'utf8');
    const config = await readFile(join(root, 'data', 'config.js'), 'utf8');
    await applyUpdate(install.port);
    const backup = await backupOf(root);
    // Changed after the backup: the rollback puts the saved copy back.
    await writeFile(join(root, 'data', 'config.js'), 'window.BL_EPOS_CONFIG = { broken: true };\n');
    await assertRolledBack(root, update, 'the new version stopped', { backupCurrent: backup.current });
    assert.equal(await readFile(join(root, 'data', 'config.js'), 'utf8'), config);
    assert.equal(await readFile(entryFile(install.home), 'utf8'), entryBefore, 'the entry still names the previous version');
    assert.ok(await healthy(install.port));
  });

  it('a release whose bridge stops during its test is rolled back', async (t) => {
    // Without state.json the trial's health check asks port 0 and cannot pass, while the bridge
    // serves on its settings' port: it is still under test when it ends.
    const { install, update, root } = await tillWithUpdate(t, { state: false, version: '0.9.2', buildSeq: 2026123103 });
    await applyUpdate(install.port);
    const backup = await backupOf(root);
    assert.ok(await waitForLine(root, `testing the new version ${update.id} for real`));
    assert.ok(await waitFor(async () => (await status(root))?.release === update.id));
    assert.ok(await healthy(install.port), 'the new bridge runs');
    process.kill((await status(root)).bridgePid, 'SIGKILL');
    await assertRolledBack(root, update, 'the new version stopped', { backupCurrent: backup.current });
  });

  it('a release that serves other bytes than it was shipped with is rolled back', async (t) => {
    const { install, update, root } = await tillWithUpdate(t, { version: '0.9.3', buildSeq: 2026123104, extra: { 'js/update-fixture.js': 'export const v = 3;\n' } });
    await applyUpdate(install.port);
    const backup = await backupOf(root);
    // Damaged on disk after it was checked and placed, before the supervisor starts it.
    await writeFile(join(root, 'releases', update.id, 'js', 'update-fixture.js'), 'export const v = "tampered";\n');
    await assertRolledBack(root, update, 'js/update-fixture.js: is not the file that was installed', { backupCurrent: backup.current });
  });
});

// The moment after a switch, set up by hand: OLD was live, NEW is live now, a backup of the
// venue's files (one copy damaged since) and a trial record started `age` seconds ago.
async function switchedByHand(t, { age = 0, backupDir } = {}) {
  const install = await makeInstall(t);
  const { root } = install;
  const NEW = await makeRelease(join(root, 'releases', '0.9.0-b2026123101'), { version: '0.9.0', buildSeq: 2026123101 });
  const backup = join(root, 'backups', '20261223-091500');
  const files = {};
  for (const rel of ['data/config.js', 'data/bridge.config.json', 'current.json']) {
    const bytes = await readFile(join(root, ...rel.split('/')));
    await put(backup, rel, bytes);
    files[rel] = sha256(bytes);
  }
  await put(backup, 'data/dojo.config.json', '{ "useMock": false }\n'); // differs from its recorded digest
  files['data/dojo.config.json'] = sha256('{ "useMock": true }\n');
  await put(backup, 'BACKUP.json', JSON.stringify({ mode: 'online update', from: OLD.id, to: NEW.id, files }, null, 2));
  const saved = await readFile(join(root, 'current.json'), 'utf8');
  await put(root, 'current.json', JSON.stringify({ release: NEW.id, appVersion: '0.9.0', buildSeq: 2026123101, previous: OLD.id, installedAt: '2026-12-23T09:15:00.000Z' }, null, 2));
  // The venue's files as they are now: all three differ from the backup.
  for (const rel of ['data/config.js', 'data/bridge.config.json', 'data/dojo.config.json']) await put(root, rel, `{ "changed": "${rel}" }\n`);
  const record = {
    from: OLD.id, to: NEW.id, fromVersion: OLD.version, toVersion: '0.9.0', backupDir: backupDir ? join(root, backupDir) : backup,
    startedAt: new Date(Date.now() - age * 1000).toISOString(), port: install.port, verifySeconds: 40,
  };
  if (backupDir) await cp(backup, join(root, backupDir), { recursive: true });
  await put(root, 'data/run/update-pending.json', JSON.stringify(record, null, 2));
  return { install, root, NEW, backup, saved };
}

describe('trial records found by the supervisor', { concurrency: true }, () => {
  it('too late: rolled back without starting the new release; damaged backup copies stay out', async (t) => {
    const { install, root, NEW, backup, saved } = await switchedByHand(t, { age: 61 });
    supervise(t, root);
    const res = await waitForResult(root);
    assert.equal(res.ok, false);
    assert.equal(res.message, ROLLED_BACK);
    assert.equal(await count(root, `online update to ${NEW.id} failed its test (it was not tested in time); putting ${OLD.id} back`), 1);
    assert.equal(await count(root, `print bridge started (release ${NEW.id}`), 0, 'the new release never started');
    assert.equal(await readFile(join(root, 'current.json'), 'utf8'), saved);
    assert.equal(await readFile(join(root, 'data', 'config.js'), 'utf8'), await readFile(join(backup, 'data', 'config.js'), 'utf8'));
    assert.equal(await readFile(join(root, 'data', 'bridge.config.json'), 'utf8'), await readFile(join(backup, 'data', 'bridge.config.json'), 'utf8'));
    assert.equal(await readFile(join(root, 'data', 'dojo.config.json'), 'utf8'), '{ "changed": "data/dojo.config.json" }\n',
      'a copy that fails its digest is not restored');
    assert.ok(await waitForLine(root, `print bridge started (release ${OLD.id}`));
    assert.ok(await healthy(install.port));
  });

  it('a backup folder outside the root\'s backups restores no data file', async (t) => {
    const { root, NEW } = await switchedByHand(t, { age: 61, backupDir: 'elsewhere/20261223-091500' });
    supervise(t, root);
    const res = await waitForResult(root);
    assert.equal(res.ok, false);
    for (const rel of ['data/config.js', 'data/bridge.config.json']) {
      assert.equal(await readFile(join(root, ...rel.split('/')), 'utf8'), `{ "changed": "${rel}" }\n`, rel);
    }
    // No saved record to put back: the previous release's own RELEASE.json gives its build and,
    // by the time it was written, its install time (a build 0 would offer older builds).
    const cur = await current(root);
    const written = (await stat(join(root, 'releases', OLD.id, 'RELEASE.json'))).mtime.toISOString().replace(/\.\d+Z$/, 'Z');
    assert.deepEqual(cur, { release: OLD.id, appVersion: OLD.version, buildSeq: OLD.buildSeq, installedAt: written });
    assert.equal(await exists(join(root, 'releases', NEW.id)), false);
  });

  it('with the previous release gone, the till page is told the update could not be undone', async (t) => {
    const { install, root, NEW } = await switchedByHand(t, { age: 61 });
    await rm(join(root, 'releases', OLD.id), { recursive: true });
    supervise(t, root);
    const res = await waitForResult(root);
    assert.deepEqual([res.ok, res.rolledBack], [false, false]);
    assert.match(res.message, /the previous version is no longer on this computer/);
    // The new release runs on, and its bridge hands the outcome to the update screen unchanged.
    assert.ok(await waitForLine(root, `print bridge started (release ${NEW.id}`));
    assert.ok(await healthy(install.port));
    const shown = (await api(install.port, 'GET', '/api/update/status')).data.lastResult;
    assert.deepEqual(shown, res);
    const view = updateView({ enabled: true, installed: { release: NEW.id, appVersion: '0.9.0' }, lastResult: shown });
    assert.equal(view.result.title, NOT_UNDONE_TITLE);
    assert.equal(view.result.message, res.message);
  });

  it('a record whose release is not live is removed without a result', async (t) => {
    const { install, root } = await switchedByHand(t);
    await put(root, 'current.json', JSON.stringify({ release: OLD.id, appVersion: OLD.version, buildSeq: OLD.buildSeq }));
    supervise(t, root);
    assert.ok(await healthy(install.port));
    assert.equal(await exists(join(root, 'data', 'run', 'update-pending.json')), false);
    await sleep(500);
    assert.equal(await exists(join(root, 'data', 'run', 'update-result.json')), false);
    assert.equal(await count(root, 'testing the new version'), 0);
  });
});
