// The launcher suite's own pieces: scratch install roots with releases made from this
// repository's app tree, the real launcher program (the Linux build natively, the Windows build
// under Wine) running the real print bridge on the real Node.js, and readers of what the
// supervisor leaves in the root. Scratch folders, ports, requests and the update feed are the
// helpers that all suites share (tests/lib/bridge.mjs).

import { spawn } from 'node:child_process';
import { chmod, copyFile, link, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { atomicWrite, recordText } from '../../app/bridge/files.mjs';
import { hashPin } from '../../app/bridge/guard.mjs';
import { LINUX_NODE_SCRIPT } from '../../tools/assemble-payload.mjs';
import { manifestText, shippedFiles } from '../../tools/manifest.mjs';
import { pinnedRuntime } from '../../tools/node-runtimes.mjs';
import { publishUpdate } from '../../tools/publish-update.mjs';
import {
  api as bridgeApi, cleanup, copyAppTree, freePort, PIN, put, readJson, repo, sha256, sleep, tempDir as sharedTempDir,
  updateKeys, waitFor as sharedWaitFor,
} from '../lib/bridge.mjs';

export { appDir, cleanup, exists, feedServer, freePort, PIN, put, readJson, repo, sha256, sleep, snapshot } from '../lib/bridge.mjs';

export const LINUX_LAUNCHER = process.env.BL_LAUNCHER ?? join(repo, 'build', 'linux', 'cmd', 'launcher', 'brightledge-epos');
export const WINDOWS_LAUNCHER = process.env.BL_LAUNCHER_EXE ?? join(repo, 'build', 'windows', 'cmd', 'launcher', 'brightledge-epos.exe');

// The supervisor's turns and Node.js starts take longer than the bridge's own answers.
export const waitFor = (condition, { timeoutMs = 20000, stepMs = 20 } = {}) => sharedWaitFor(condition, { timeoutMs, stepMs });
export const tempDir = (t, prefix = 'bl-launcher-') => sharedTempDir(t, prefix);

// The Node.js program of a release: a small script over this computer's node for the Linux
// build, the pinned Windows node.exe (from the runtime cache, linked where the disk allows) for
// runs under Wine.
async function placeRuntime(dir, runtime) {
  if (runtime === 'linux') {
    const script = await put(dir, 'runtime/node', LINUX_NODE_SCRIPT);
    await chmod(script, 0o755);
  } else if (runtime) {
    const exe = await pinnedRuntime(runtime);
    await mkdir(join(dir, 'runtime'), { recursive: true });
    await link(exe, join(dir, 'runtime', 'node.exe')).catch(() => copyFile(exe, join(dir, 'runtime', 'node.exe')));
  }
}

// makeRelease writes a release folder: the shipped app tree, `extra` files (release path ->
// contents) over it, the runtime, and RELEASE.json describing every file but the runtime.
export async function makeRelease(dir, { version, buildSeq, runtime = 'linux', extra = {} }) {
  await copyAppTree(dir);
  for (const [rel, data] of Object.entries(extra)) await put(dir, rel, data);
  const files = [];
  for (const rel of await shippedFiles(dir)) {
    if (rel.startsWith('runtime/') || rel === 'RELEASE.json') continue;
    const bytes = await readFile(join(dir, ...rel.split('/')));
    files.push({ path: rel, size: bytes.length, sha256: sha256(bytes), src: `app/${rel}` });
  }
  const launcher = { path: 'bin/brightledge-epos', size: 0, sha256: sha256(''), src: 'launcher/brightledge-epos' };
  await writeFile(join(dir, 'RELEASE.json'), manifestText({ appVersion: version, buildSeq, files, launcher }));
  await placeRuntime(dir, runtime);
  return { dir, id: `${version}-b${buildSeq}`, version, buildSeq };
}

export const OLD = { version: '0.8.2', buildSeq: 2026120101, id: '0.8.2-b2026120101' };

// makeInstall builds an install root as the installer leaves it: releases/<OLD>, current.json,
// the venue's data (with the update settings and a manager PIN) and a throwaway update key pair.
export async function makeInstall(t, { runtime = 'linux', state = true, feedUrl = '', port } = {}) {
  const root = await tempDir(t, 'bl-root-');
  const keys = await updateKeys(t);
  port = port ?? (await freePort());
  const extra = { 'bridge/update-public.key': keys.publicKeyText };
  const old = await makeRelease(join(root, 'releases', OLD.id), { ...OLD, runtime, extra });
  await put(root, 'current.json', recordText({ release: OLD.id, appVersion: OLD.version, buildSeq: OLD.buildSeq, installedAt: '2026-12-01T10:00:00Z' }));
  const data = {
    'data/config.js': 'window.BL_EPOS_CONFIG = { mode: "demo", tillName: "Bar" };\n',
    'data/bridge.config.json': state ? '{ "width": 48 }\n' : `{ "width": 48, "port": ${port} }\n`,
    'data/dojo.config.json': '{ "useMock": true }\n',
    'data/updater.json': JSON.stringify({ feedUrl, verifySeconds: 30, managerPin: hashPin(PIN) }),
  };
  if (state) data['data/state.json'] = recordText({ port, browserProfile: '' });
  for (const [rel, text] of Object.entries(data)) await put(root, rel, text);
  return { root, port, keyPath: keys.keyPath, publicKeyText: keys.publicKeyText, old, runtime };
}

// buildUpdate makes a newer release from the app tree (with the install's update key and any
// `extra` files) and publishes it: {id, version, archiveName, archive, doc}.
export async function buildUpdate(t, install, { version, buildSeq, extra = {} }) {
  const work = await tempDir(t, 'bl-update-');
  const rel = await makeRelease(join(work, 'release'), {
    version, buildSeq, runtime: null, extra: { 'bridge/update-public.key': install.publicKeyText, ...extra },
  });
  const { archivePath, noticePath, notice } = await publishUpdate({ from: rel.dir, keyPath: install.keyPath, out: join(work, 'feed') });
  return { id: rel.id, version, archiveName: notice.archive, archive: await readFile(archivePath), doc: JSON.parse(await readFile(noticePath, 'utf8')) };
}

// api sends one JSON request to the bridge, as the till page does (Host 127.0.0.1:port).
export const api = (port, method, path, body) => bridgeApi(port, method, path, body, { timeoutMs: 5000 });

export const health = (port) => api(port, 'GET', '/api/health').then((r) => (r.status === 200 ? r.data : null), () => null);
export const healthy = (port, timeoutMs = 30000) => waitFor(() => health(port), { timeoutMs, stepMs: 50 });

// applyUpdate approves and applies the offered update through the bridge's update endpoints.
export async function applyUpdate(port) {
  const approval = await api(port, 'POST', '/api/update/approve', { pin: PIN });
  if (approval.data?.ok !== true) throw new Error(`approval refused: ${approval.text}`);
  const applied = await api(port, 'POST', '/api/update/apply', { approval: approval.data.approval });
  if (applied.data?.ok !== true) throw new Error(`update refused: ${applied.text}`);
  return applied.data;
}

// A program copied moments ago can be refused with ETXTBSY: a child that another test forks at
// that moment holds the copy's write handle until it execs. That passes within milliseconds.
function spawnProgram(program, argv, options) {
  for (let attempt = 1; ; attempt++) {
    try {
      return spawn(program, argv, options);
    } catch (err) {
      if (err.code !== 'ETXTBSY' || attempt === 50) throw err;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20);
    }
  }
}

// The launcher program as a child process. `wine` runs the Windows build under Wine; `root` is
// then a Linux path that is handed over as the Windows path of the same folder.
// `program` replaces the built launcher (a copy placed in a root's bin folder).
export function launch(args, { wine = false, env = {}, cwd, program } = {}) {
  const argv = wine ? [program ?? WINDOWS_LAUNCHER, ...args] : args;
  program = wine ? 'wine' : program ?? LINUX_LAUNCHER;
  const proc = spawnProgram(program, argv, { env: { ...process.env, ...env }, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  proc.stdout.on('data', (d) => { stdout += d; });
  proc.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((ok) => proc.on('exit', (code, signal) => ok(signal ?? code)));
  // The last output can arrive after the exit; a program's children may keep the pipes open.
  const drained = Promise.all([proc.stdout, proc.stderr].map((s) => new Promise((ok) => s.on('close', ok))));
  return { proc, exited, drained, stdout: () => stdout, stderr: () => stderr };
}

// run launches and waits: {code, stdout, stderr}.
export async function run(args, options) {
  const p = launch(args, options);
  const code = await p.exited;
  await Promise.race([p.drained, sleep(2000)]);
  return { code, stdout: p.stdout(), stderr: p.stderr() };
}

// winPath gives the Windows form of a Linux path under Wine (drive Z: is the Linux root).
export const winPath = (p) => `Z:${p.replaceAll('/', '\\')}`;

// supervise starts `supervise --root <root>` and ends it (if still running) when the test ends.
export function supervise(t, root, { wine = false, env = {} } = {}) {
  const p = launch(['supervise', '--root', wine ? winPath(root) : root], { wine, env });
  cleanup(t, async () => {
    if (p.proc.exitCode === null && p.proc.signalCode === null) {
      await requestStop(root).catch(() => {});
      const ended = await Promise.race([p.exited, sleep(5000).then(() => 'timeout')]);
      if (ended === 'timeout') p.proc.kill('SIGKILL');
    }
    await rm(join(root, 'data', 'run', 'stop-request'), { force: true });
  });
  return p;
}

export const requestStop = (root) => atomicWrite(join(root, 'data', 'run', 'stop-request'), 'stop');

// The supervisor's own messages in data/logs/bridge.log, without their time stamps.
export async function supervisorLines(root) {
  const text = await readFile(join(root, 'data', 'logs', 'bridge.log'), 'utf8').catch(() => '');
  return text.split('\n').filter((l) => l.includes('  [supervisor] ')).map((l) => l.split('  [supervisor] ')[1].replace(/\r$/, ''));
}

export const count = async (root, prefix) => (await supervisorLines(root)).filter((l) => l.startsWith(prefix)).length;

export const waitForLine = (root, prefix, { n = 1, timeoutMs = 30000 } = {}) =>
  waitFor(async () => (await count(root, prefix)) >= n, { timeoutMs, stepMs: 25 });

export const status = (root) => readJson(join(root, 'data', 'run', 'status.json'));
export const result = (root) => readJson(join(root, 'data', 'run', 'update-result.json'));
export const current = (root) => readJson(join(root, 'current.json'));
export const bridgeLog = (root) => readFile(join(root, 'data', 'logs', 'bridge.log'), 'utf8').catch(() => '');

// The process numbers of the Linux supervisors running for `root` (from /proc).
export async function supervisorPids(root) {
  const out = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const cmdline = await readFile(`/proc/${name}/cmdline`, 'utf8').catch(() => '');
    const args = cmdline.split('\0');
    const i = args.indexOf('supervise');
    if (i >= 0 && args[i + 1] === '--root' && args[i + 2] === root) out.push(Number(name));
  }
  return out;
}

export const releases = async (root) => (await readdir(join(root, 'releases'))).sort();
