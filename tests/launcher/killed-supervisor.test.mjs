// A supervisor killed outright (kill -9; under Wine the same for the Windows launcher, which
// Windows sees as TerminateProcess), alone and in the middle of an update trial, then `open`:
// the bridge went with the killed supervisor, so the new supervisor's own bridge gets the port,
// status.json names the two that run, a settings change reaches the bridge that serves, and a
// stop request ends everything.

import assert from 'node:assert/strict';
import { chmod, copyFile, mkdir, readdir, readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  repo, applyUpdate, buildUpdate, exists, feedServer, health, healthy, makeInstall, OLD, put, requestStop, result, run, status,
  supervise, supervisorLines, tempDir, waitFor, waitForLine, winPath, LINUX_LAUNCHER, WINDOWS_LAUNCHER,
} from './lib.mjs';

const TEST_FEED = { BL_EPOS_ALLOW_TEST_FEED: '1' };
const NO_DESKTOP = { DISPLAY: '', WAYLAND_DISPLAY: '', DBUS_SESSION_BUS_ADDRESS: '' };

// The processes of this computer whose command line runs `what` for `root` (its Linux or, under
// Wine, its Windows form): the supervisors and the print bridges of one install root.
async function processesOf(root, what) {
  const forms = [root, winPath(root), winPath(root).toLowerCase()];
  const out = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const line = (await readFile(`/proc/${name}/cmdline`, 'utf8').catch(() => '')).replaceAll('\0', ' ');
    const stat = await readFile(`/proc/${name}/stat`, 'utf8').catch(() => '');
    if (/\) Z /.test(stat)) continue; // ended, not yet reaped
    if (line.includes(what) && forms.some((f) => line.includes(f))) out.push(Number(name));
  }
  return out;
}
const supervisors = (root) => processesOf(root, 'supervise');
const bridges = (root) => processesOf(root, 'print-bridge.mjs');

// A stand-in browser on PATH for `open` (Linux), which only notes that it ran.
async function browserPath(t) {
  const dir = await tempDir(t, 'bl-browser-');
  await chmod(await put(dir, 'chromium', '#!/bin/sh\necho $$ > "$0.pid"\n'), 0o755);
  return `${dir}:${process.env.PATH}`;
}

// The launcher in the root's bin folder, where open finds the supervisor it starts.
async function placeLauncher(root, wine) {
  await mkdir(join(root, 'bin'), { recursive: true });
  const program = join(root, 'bin', wine ? 'brightledge-epos.exe' : 'brightledge-epos');
  await copyFile(wine ? WINDOWS_LAUNCHER : LINUX_LAUNCHER, program);
  await chmod(program, 0o755);
}

// Under Wine a stand-in Chrome where the launcher looks first (the 64-bit Program Files of the
// prefix): a test program of the Windows build that ends at once on the kiosk arguments.
// Without one, open would show its message box and wait for someone to close it.
const wineChrome = () => join(process.env.WINEPREFIX ?? join(repo, 'build', 'wine'), 'drive_c', 'Program Files', 'Google', 'Chrome', 'Application');
async function placeWineChrome() {
  await mkdir(wineChrome(), { recursive: true });
  await copyFile(join(repo, 'build', 'windows', 'internal', 'procs', 'bl_procs_testchild.exe'), join(wineChrome(), 'chrome.exe'));
}
const removeWineChrome = () => rm(join(wineChrome(), '..', '..'), { recursive: true, force: true });

// open for the root, as the desktop entry runs it; it starts a supervisor when none runs and
// waits for the bridge to answer. Whatever it started is ended when the test ends.
async function open(t, install, wine, env = {}) {
  await placeLauncher(install.root, wine);
  t.after(async () => {
    if ((await supervisors(install.root)).length === 0) return;
    await requestStop(install.root);
    if (await waitFor(async () => (await supervisors(install.root)).length === 0, { timeoutMs: 10000 })) return;
    for (const pid of [...await supervisors(install.root), ...await bridges(install.root)]) {
      try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
    }
  });
  const r = await run(['open', '--root', wine ? winPath(install.root) : install.root],
    { wine, env: wine ? env : { ...env, ...NO_DESKTOP, PATH: await browserPath(t) } });
  assert.deepEqual([r.code, r.stderr], [0, ''], await bridgeLines(install.root));
}

const bridgeLines = async (root) => (await supervisorLines(root)).join('\n');

// What must hold once `open` has run after the kill: exactly one supervisor (not the killed
// one) and one bridge, both named by status.json, with the bridge serving the port.
// `before`: the number of supervisor lines before the kill.
async function assertOneOfEach(install, killed, before, release, wine) {
  const { root, port } = install;
  const settled = await waitFor(async () => {
    const [sups, brs, s] = [await supervisors(root), await bridges(root), await status(root)];
    return sups.length === 1 && brs.length === 1 && s?.release === release && (await health(port))?.ok === true;
  }, { timeoutMs: wine ? 90000 : 30000, stepMs: 100 });
  const [sups, brs, s] = [await supervisors(root), await bridges(root), await status(root)];
  assert.ok(settled, `supervisors ${sups}, bridges ${brs}, status ${JSON.stringify(s)}\n${await bridgeLines(root)}`);
  assert.notEqual(sups[0], killed, 'a new supervisor');
  if (!wine) {
    // Under Wine the numbers in status.json are Windows process numbers.
    assert.equal(s.supervisorPid, sups[0], 'status.json names the running supervisor');
    assert.equal(s.bridgePid, brs[0], 'status.json names the running bridge');
  }
  assert.equal(s.port, port);
  const since = (await supervisorLines(root)).slice(before);
  assert.deepEqual(since.filter((l) => l.startsWith('print bridge stopped: ')), [], `no bridge of the new supervisor stopped\n${since.join('\n')}`);
}

// A settings change reaches the bridge that serves the port, and a stop request ends it all.
async function assertSettingsThenStop(install, wine) {
  const { root, port } = install;
  await put(root, 'data/bridge.config.json', '{ "width": 42 }\n');
  assert.ok(await waitFor(async () => (await health(port))?.width === 42, { timeoutMs: wine ? 90000 : 30000, stepMs: 100 }),
    `the serving bridge has the new width\n${await bridgeLines(root)}`);
  const started = (await supervisorLines(root)).filter((l) => l.startsWith('print bridge started')).length;
  await requestStop(root);
  assert.ok(await waitFor(async () => (await supervisors(root)).length === 0 && (await bridges(root)).length === 0,
    { timeoutMs: 30000, stepMs: 100 }), `everything stopped: supervisors ${await supervisors(root)}, bridges ${await bridges(root)}`);
  assert.equal(await health(port), null, 'nothing answers on the port');
  const lines = await supervisorLines(root);
  assert.equal(lines.at(-1), 'print bridge stopped on request', lines.join('\n'));
  assert.ok(started >= 2, 'the bridge was restarted for the settings');
}

for (const wine of [false, true]) {
  const runtime = wine ? 'win-x64' : 'linux';
  const label = wine ? 'the Windows launcher under Wine' : 'the Linux launcher';
  describe(`a killed supervisor, ${label}`, { concurrency: true, timeout: 300000 }, () => {
    if (wine) {
      before(placeWineChrome);
      after(removeWineChrome);
    }
    it('kill -9 of the supervisor, then open: one supervisor, one bridge, settings and stop work', async (t) => {
      const install = await makeInstall(t, { runtime });
      const sup = supervise(t, install.root, { wine });
      assert.ok(await healthy(install.port, 90000), await bridgeLines(install.root));
      const [killed] = await supervisors(install.root);
      assert.ok(killed, 'the first supervisor runs');
      sup.proc.kill('SIGKILL');
      await sup.exited;
      const before = (await supervisorLines(install.root)).length;
      await open(t, install, wine);
      await assertOneOfEach(install, killed, before, OLD.id, wine);
      await assertSettingsThenStop(install, wine);
    });

    it('kill -9 of the supervisor during an update trial, then open: the trial ends on the new bridge', async (t) => {
      const feed = await feedServer(t);
      const install = await makeInstall(t, { runtime, feedUrl: feed.url });
      const update = await buildUpdate(t, install, { version: '0.9.0', buildSeq: 2026123101 });
      feed.offer(update);
      const sup = supervise(t, install.root, { wine, env: TEST_FEED });
      assert.ok(await healthy(install.port, 90000), await bridgeLines(install.root));
      const [killed] = await supervisors(install.root);
      assert.ok(killed, 'the first supervisor runs');
      await applyUpdate(install.port);
      // Killed the moment the supervisor has started the new release to test it: status.json
      // names it as soon as it is started, well before its bridge can answer a health check.
      assert.ok(await waitFor(async () => (await status(install.root))?.release === update.id, { timeoutMs: 90000, stepMs: 5 }),
        await bridgeLines(install.root));
      process.kill(killed, 'SIGKILL');
      await sup.exited;
      // The kill may come before or after the supervisor's line about the test: what makes this
      // a killed trial is its record, still there, and no result.
      assert.ok(await exists(join(install.root, 'data', 'run', 'update-pending.json')), await bridgeLines(install.root));
      assert.equal((await result(install.root))?.at, undefined, 'no result yet');
      const before = (await supervisorLines(install.root)).length;

      await open(t, install, wine, TEST_FEED);
      assert.ok(await waitFor(async () => (await result(install.root))?.at, { timeoutMs: 120000, stepMs: 100 }),
        await bridgeLines(install.root));
      const res = await result(install.root);
      assert.deepEqual([res.ok, res.rolledBack, res.to], [true, false, update.id], JSON.stringify(res));
      await assertOneOfEach(install, killed, before, update.id, wine);
      await assertSettingsThenStop(install, wine);
    });
  });
}
