import assert from 'node:assert/strict';
import { generateKeyPairSync } from 'node:crypto';
import { mkdir, readdir, readFile, rm, stat, utimes, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { recordText } from '../../app/bridge/files.mjs';
import { hashPin } from '../../app/bridge/guard.mjs';
import { checkAddress, UpdateRefusal } from '../../app/bridge/update-feed.mjs';
import { TRIAL_MESSAGE, Updater } from '../../app/bridge/updater.mjs';
import { signNotice } from '../../tools/publish-update.mjs';
import { api, freePort, makeRelease, scope, sha256, snapshot, startBridge, tempDir, waitFor } from './helpers.mjs';
import { buildUpdate, craftedUpdate, feedServer, makeInstall, OLD, PIN, releaseEntries } from './update-fixtures.mjs';

const NEW = { release: '0.9.0-b2026123101', appVersion: '0.9.0', buildSeq: 2026123101 };
const exists = (path) => stat(path).then(() => true, () => false);

describe('update feed addresses', () => {
  const cases = [
    ['https://updates.example/epos/notice.json', false, true],
    ['http://127.0.0.1:8080/notice.json', true, true],
    ['http://[::1]:8080/notice.json', true, true],
    ['http://127.0.0.1:8080/notice.json', false, false],
    ['http://localhost:8080/notice.json', true, false],
    ['http://192.168.1.5/notice.json', true, false],
    ['http://updates.example/notice.json', true, false],
    ['ftp://updates.example/notice.json', true, false],
    ['not an address', true, false],
  ];
  for (const [address, allowTestFeed, usable] of cases) {
    it(`${usable ? 'accepts' : 'refuses'} ${address}${allowTestFeed ? ' with the test feed allowed' : ''}`, () => {
      if (usable) assert.equal(checkAddress(address, allowTestFeed).href, new URL(address).href);
      else assert.throws(() => checkAddress(address, allowTestFeed), UpdateRefusal);
    });
  }
});

describe('updater settings and participation', () => {
  for (const [given, expected] of [[undefined, 40], [30, 30], [1, 5], [500, 120], ['abc', 40]]) {
    it(`reads verifySeconds ${JSON.stringify(given)} as ${expected}`, async (t) => {
      const root = await tempDir(t);
      await writeFile(join(root, 'current.json'), '{}');
      await mkdir(join(root, 'data'));
      await writeFile(join(root, 'data', 'updater.json'), JSON.stringify(given === undefined ? {} : { verifySeconds: given }));
      assert.equal((await new Updater({ root, releaseDir: root }).settings()).verifySeconds, expected);
    });
  }

  it('takes no part without an install root or without current.json', async (t) => {
    const root = await tempDir(t);
    for (const r of ['', root]) {
      const u = new Updater({ root: r, releaseDir: root });
      assert.equal((await u.status()).enabled, false);
      await assert.rejects(u.check(), /set up by the Brightledge EPOS installer/);
    }
  });

  it('refuses every update request of a bridge started without an install root', async (t) => {
    const dir = await makeRelease(await tempDir(t), { 'data/updater.json': JSON.stringify({ managerPin: hashPin(PIN) }) });
    const bridge = await startBridge(t, dir, { port: await freePort() });
    assert.equal((await api(bridge.port, 'GET', '/api/update/status')).data.enabled, false);
    for (const [path, body] of [['/api/update/check', {}], ['/api/update/approve', { pin: PIN }], ['/api/update/apply', { approval: 'x' }]]) {
      const res = await api(bridge.port, 'POST', path, body);
      assert.equal(res.status, 409, path);
      assert.match(res.data.error, /set up by the Brightledge EPOS installer/);
    }
  });
});

describe('online update against a local feed', () => {
  const t = scope();
  after(t.run);
  let feed;
  let install;
  let bridge;
  let good;
  const SKIP = () => [`releases/${OLD.release}/bridge/logs`, `releases/${OLD.release}/bridge/test-output`, 'data/run/updater-state.json'];

  before(async () => {
    feed = await feedServer(t);
    install = await makeInstall(t, { feedUrl: feed.url });
    good = await buildUpdate(t, install, { version: NEW.appVersion, buildSeq: NEW.buildSeq });
    bridge = await startBridge(t, install.live, {
      port: await freePort(),
      env: { BL_EPOS_ROOT: install.root, BL_EPOS_RELEASE: OLD.release, BL_EPOS_ALLOW_TEST_FEED: '1' },
    });
  });

  const approve = async () => {
    const res = await api(bridge.port, 'POST', '/api/update/approve', { pin: PIN });
    assert.equal(res.data.ok, true, res.data.error);
    return res.data.approval;
  };

  // Each refusal must leave every file of the root as it was (the bridge's own log aside).
  async function assertRefused(message, { check = false } = {}) {
    const beforeTree = await snapshot(install.root, SKIP());
    const res = check
      ? await api(bridge.port, 'POST', '/api/update/check', {})
      : await api(bridge.port, 'POST', '/api/update/apply', { approval: await approve() });
    assert.equal(res.data.ok, false);
    assert.match(res.data.error, message);
    assert.deepEqual(await snapshot(install.root, SKIP()), beforeTree);
    assert.equal(await exists(join(install.root, 'data', 'run', 'update-staging')), false);
    assert.equal((await api(bridge.port, 'GET', '/api/health')).data.ok, true, 'the bridge runs on');
  }

  it('reports a newer version when checking', async () => {
    feed.serve(good.doc, good.archiveName, good.archive);
    const res = await api(bridge.port, 'POST', '/api/update/check', {});
    assert.deepEqual([res.data.ok, res.data.available, res.data.version, res.data.buildSeq], [true, true, '0.9.0', NEW.buildSeq]);
    const state = JSON.parse(await readFile(join(install.root, 'data', 'run', 'updater-state.json'), 'utf8'));
    assert.deepEqual([state.found.version, state.newer, state.installed.release], ['0.9.0', true, OLD.release]);
  });

  const tampered = (doc, change) => {
    const notice = JSON.parse(Buffer.from(doc.notice, 'base64').toString('utf8'));
    return { ...doc, notice: Buffer.from(JSON.stringify(change(notice), null, 2)).toString('base64') };
  };
  const otherKey = generateKeyPairSync('ed25519').privateKey;

  const refusals = [
    ['a tampered notice', () => [tampered(good.doc, (n) => ({ ...n, buildSeq: n.buildSeq + 1 })), good.archiveName, good.archive],
      /not signed by Brightledge/],
    ['a notice signed with another key', () => [signNotice(good.notice, otherKey), good.archiveName, good.archive], /not signed by Brightledge/],
    ['a notice that is not JSON', () => ['<html>', null], /not signed by Brightledge/],
    ['an equal buildSeq', () => {
      const c = craftedUpdate(install, [], { version: '0.8.2', buildSeq: OLD.buildSeq });
      return [c.doc, c.archiveName, c.archive];
    }, /already has the newest version/],
    ['an older buildSeq', () => {
      const c = craftedUpdate(install, [], { version: '0.8.1', buildSeq: OLD.buildSeq - 1 });
      return [c.doc, c.archiveName, c.archive];
    }, /already has the newest version/],
    ['a wrong size', () => [signNotice({ ...good.notice, size: good.notice.size + 1 }, install.privateKey), good.archiveName, good.archive],
      /not the file that was announced/],
    ['a longer download than announced', () => [signNotice({ ...good.notice, size: good.notice.size - 1 }, install.privateKey), good.archiveName, good.archive],
      /not the file that was announced/],
    ['a wrong digest', () => [signNotice({ ...good.notice, sha256: sha256('other') }, install.privateKey), good.archiveName, good.archive],
      /not the file that was announced/],
    ['a missing archive', () => [good.doc, null], /status 404/],
    ['a tar entry with ".."', async () => {
      const c = craftedUpdate(install, [...(await releaseEntries(good)), { name: '../../current.json', data: '{}' }]);
      return [c.doc, c.archiveName, c.archive];
    }, /not safe to unpack: unsafe name/],
    ['a tar entry that is a link', async () => {
      const c = craftedUpdate(install, [{ name: 'js/link', type: '2', linkname: '../../../current.json' }, ...(await releaseEntries(good))]);
      return [c.doc, c.archiveName, c.archive];
    }, /not safe to unpack: "js\/link" is a symbolic link/],
    ['too many files', () => {
      const c = craftedUpdate(install, Array.from({ length: 5001 }, (_, i) => ({ name: `js/many/${i}.js`, data: '' })));
      return [c.doc, c.archiveName, c.archive];
    }, /more than 5000 files/],
    ['a file that fails RELEASE.json', async () => {
      const entries = await releaseEntries(good);
      const index = entries.find((e) => e.name === 'bridge/print-bridge.mjs');
      index.data = Buffer.concat([index.data, Buffer.from('\n// changed\n')]);
      const c = craftedUpdate(install, entries);
      return [c.doc, c.archiveName, c.archive];
    }, /did not pass its check: bridge\/print-bridge\.mjs does not match its checksum/],
    ['a file missing from the archive', async () => {
      const c = craftedUpdate(install, (await releaseEntries(good)).filter((e) => e.name !== 'index.html'));
      return [c.doc, c.archiveName, c.archive];
    }, /did not pass its check: index\.html is missing/],
    ['a file not listed in RELEASE.json', async () => {
      const c = craftedUpdate(install, [...(await releaseEntries(good)), { name: 'js/extra.js', data: 'x' }]);
      return [c.doc, c.archiveName, c.archive];
    }, /js\/extra\.js is not listed in RELEASE\.json/],
    ['an archive carrying a runtime', async () => {
      const c = craftedUpdate(install, [...(await releaseEntries(good)), { name: 'runtime/node.exe', data: 'x' }]);
      return [c.doc, c.archiveName, c.archive];
    }, /carries a runtime of its own/],
    ['an archive without RELEASE.json', async () => {
      const c = craftedUpdate(install, (await releaseEntries(good)).slice(1));
      return [c.doc, c.archiveName, c.archive];
    }, /RELEASE\.json is missing or damaged/],
  ];
  for (const [name, make, message] of refusals) {
    it(`refuses ${name}, leaving current.json and the live release untouched`, async () => {
      feed.serve(...(await make()));
      await assertRefused(message);
    });
  }

  // A trial record that decodes is judged by its startedAt; one that does not decode (the
  // supervisor ignores it, so nothing would ever remove it) only by how long ago it was written.
  const minutesAgo = (m) => new Date(Date.now() - m * 60_000);
  const record = (fields) => recordText({ from: 'a', to: 'b', verifySeconds: 40, ...fields });
  const trials = [
    ['younger than 10 minutes', () => record({ startedAt: minutesAgo(5).toISOString() }), 0, true],
    ['whose time cannot be read', () => record({ startedAt: 'yesterday' }), 0, true],
    ['older than 10 minutes', () => record({ startedAt: minutesAgo(11).toISOString() }), 0, false],
    ['whose time cannot be read, in a file written 11 minutes ago', () => record({ startedAt: 'yesterday' }), 11, true],
    ['younger than 10 minutes, in a file written 11 minutes ago', () => record({ startedAt: minutesAgo(5).toISOString() }), 11, true],
    ['that does not decode, written just now', () => '{"from": "a", "to": ', 0, true],
    ['that does not decode, written 9 minutes ago', () => '{"from": "a", "to": ', 9, true],
    ['that does not decode, written 11 minutes ago', () => '{"from": "a", "to": ', 11, false],
    ['that is empty, written 11 minutes ago', () => '', 11, false],
    ['without a "to", written 11 minutes ago', () => record({ to: '', startedAt: minutesAgo(1).toISOString() }), 11, false],
    ['with a port that is not a number, written 11 minutes ago', () => record({ port: '8787', startedAt: minutesAgo(1).toISOString() }), 11, false],
    ['that is not an object, written 11 minutes ago', () => '["a", "b"]', 11, false],
  ];
  for (const [name, text, fileAge, blocks] of trials) {
    it(`${blocks ? 'refuses' : 'no longer waits for'} a pending trial ${name}`, async () => {
      feed.serve(good.doc, good.archiveName, good.archive);
      const pending = join(install.root, 'data', 'run', 'update-pending.json');
      await writeFile(pending, text());
      if (fileAge) await utimes(pending, minutesAgo(fileAge), minutesAgo(fileAge));
      try {
        const status = (await api(bridge.port, 'GET', '/api/update/status')).data;
        assert.equal(status.testing, true);
        assert.match(status.testingMessage, /being restarted and tested/);
        assert.equal(status.trialBlocks, blocks);
        if (blocks) {
          await assertRefused(new RegExp(TRIAL_MESSAGE.replace(/\./g, '\\.')), { check: true });
          await assertRefused(new RegExp(TRIAL_MESSAGE.replace(/\./g, '\\.')));
        } else {
          assert.equal((await api(bridge.port, 'POST', '/api/update/check', {})).data.available, true);
        }
      } finally {
        await rm(pending);
      }
    });
  }

  it('needs a manager approval, which a wrong PIN does not give', async () => {
    feed.serve(good.doc, good.archiveName, good.archive);
    const wrong = await api(bridge.port, 'POST', '/api/update/approve', { pin: '0000' });
    assert.equal(wrong.status, 403);
    assert.equal(wrong.data.ok, false);
    const beforeTree = await snapshot(install.root, SKIP());
    for (const approval of [undefined, 'made-up']) {
      const res = await api(bridge.port, 'POST', '/api/update/apply', { approval });
      assert.match(res.data.error, /manager must approve/);
    }
    const token = await approve();
    assert.equal((await api(bridge.port, 'POST', '/api/update/check', {})).data.ok, true);
    assert.deepEqual(await snapshot(install.root, SKIP()), beforeTree);
    assert.ok(token);
  });

  it('shows the last result that has an "at" on its status', async () => {
    const resultFile = join(install.root, 'data', 'run', 'update-result.json');
    await writeFile(resultFile, recordText({ ok: false, rolledBack: true, from: 'x', to: 'y', message: 'put back', at: '2026-12-20T10:00:00Z' }));
    assert.equal((await api(bridge.port, 'GET', '/api/update/status')).data.lastResult.message, 'put back');
    await writeFile(resultFile, recordText({ ok: true, message: 'no time' }));
    assert.equal((await api(bridge.port, 'GET', '/api/update/status')).data.lastResult, null);
    await writeFile(resultFile, recordText({ ok: true, message: 'earlier update', at: '2026-12-21T10:00:00Z' }));
  });

  it('applies a good update and hands over to the supervisor, ending with exit code 0', async () => {
    feed.serve(good.doc, good.archiveName, good.archive);
    const root = install.root;
    const currentBefore = await readFile(join(root, 'current.json'));
    const dataBefore = await snapshot(join(root, 'data'), ['run', 'logs']);
    const liveBefore = await snapshot(install.live, ['bridge/logs', 'bridge/test-output']);

    const res = await api(bridge.port, 'POST', '/api/update/apply', { approval: await approve() });
    assert.deepEqual([res.data.ok, res.data.switching, res.data.from, res.data.to], [true, true, OLD.release, NEW.release], res.data.error);
    assert.equal(await bridge.exited, 0);

    const currentText = await readFile(join(root, 'current.json'), 'utf8');
    const current = JSON.parse(currentText);
    assert.deepEqual(Object.keys(current), ['release', 'appVersion', 'buildSeq', 'previous', 'installedAt']);
    assert.deepEqual({ ...current, installedAt: undefined }, { ...NEW, previous: OLD.release, installedAt: undefined });
    assert.match(current.installedAt, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    assert.equal(currentText, recordText(current));

    const pendingText = await readFile(join(root, 'data', 'run', 'update-pending.json'), 'utf8');
    const pending = JSON.parse(pendingText);
    assert.deepEqual(Object.keys(pending), ['from', 'to', 'fromVersion', 'toVersion', 'backupDir', 'startedAt', 'port', 'verifySeconds']);
    assert.deepEqual([pending.from, pending.to, pending.fromVersion, pending.toVersion, pending.port, pending.verifySeconds],
      [OLD.release, NEW.release, OLD.appVersion, NEW.appVersion, bridge.port, 30]);
    assert.match(pending.startedAt, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    assert.equal(pendingText, recordText(pending));

    const [stamp] = await readdir(join(root, 'backups'));
    assert.match(stamp, /^\d{8}-\d{6}$/);
    assert.equal(pending.backupDir, join(root, 'backups', stamp));
    const backupText = await readFile(join(pending.backupDir, 'BACKUP.json'), 'utf8');
    const backup = JSON.parse(backupText);
    assert.deepEqual(Object.keys(backup), ['created', 'mode', 'from', 'to', 'files']);
    assert.deepEqual([backup.mode, backup.from, backup.to], ['online update', OLD.release, NEW.release]);
    assert.match(backup.created, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$/);
    assert.equal(backupText, recordText(backup));
    assert.deepEqual(Object.keys(backup.files), ['current.json', 'data/bridge.config.json', 'data/config.js', 'data/dojo.config.json',
      'data/state.json', 'data/sub/notes.txt', 'data/updater.json']);
    assert.equal(backup.files['current.json'], sha256(currentBefore));
    for (const [rel, digest] of Object.entries(backup.files)) {
      assert.equal(sha256(await readFile(join(pending.backupDir, ...rel.split('/')))), digest, rel);
      if (rel.startsWith('data/')) assert.equal(dataBefore[rel.slice(5)], digest, rel);
    }

    const released = join(root, 'releases', NEW.release);
    const manifest = await readFile(join(good.payload, 'MANIFEST.json'));
    assert.deepEqual(await readFile(join(released, 'RELEASE.json')), manifest);
    for (const e of JSON.parse(manifest.toString('utf8')).files.filter((f) => !f.path.startsWith('runtime/'))) {
      assert.equal(sha256(await readFile(join(released, ...e.path.split('/')))), e.sha256, e.path);
    }
    assert.deepEqual(await readFile(join(released, 'runtime', 'node.exe')), await readFile(join(install.live, 'runtime', 'node.exe')));

    assert.deepEqual(await snapshot(install.live, ['bridge/logs', 'bridge/test-output']), liveBefore);
    assert.deepEqual(await snapshot(join(root, 'data'), ['run', 'logs']), dataBefore);
    assert.equal(await exists(join(root, 'data', 'run', 'update-staging')), false);
    assert.equal(await exists(join(root, 'data', 'run', 'update-result.json')), false);
    assert.deepEqual((await readdir(join(root, 'releases'))).sort(), [OLD.release, NEW.release].sort());

    // The supervisor's next start: the new release's bridge runs and reports the new version.
    const next = await startBridge(t, released, { port: await freePort(), env: { BL_EPOS_ROOT: root, BL_EPOS_RELEASE: NEW.release } });
    const health = (await api(next.port, 'GET', '/api/health')).data;
    assert.deepEqual([health.ok, health.version], [true, NEW.appVersion]);
    const status = (await api(next.port, 'GET', '/api/update/status')).data;
    assert.deepEqual([status.installed.release, status.installed.previous, status.testing], [NEW.release, OLD.release, true]);
    assert.ok(await waitFor(async () => next.proc.exitCode === null));
  });
});
