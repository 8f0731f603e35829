// What the JavaScript suites (print bridge, launcher, till pages) share: scratch folders and free
// loopback ports, the shipped app tree copied into a release folder, the real print bridge started
// on the real Node.js, HTTP requests whose headers the test controls, throwaway update keys and a
// local update feed.
//
// Clean-up goes through the test context passed as `t`, or through a scope() for describe blocks
// and before/after hooks; either way one test's steps run newest first (see cleanup below).

import { spawn } from 'node:child_process';
import { createHash, createPrivateKey } from 'node:crypto';
import { cp, mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeKeyPair } from '../../tools/make-update-keys.mjs';
import { shippedFiles } from '../../tools/manifest.mjs';

export const repo = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const appDir = join(repo, 'app');

export const sha256 = (data) => createHash('sha256').update(data).digest('hex');
export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
export const exists = (path) => stat(path).then(() => true, () => false);

// scope collects clean-up steps; run() does them, newest first.
export function scope() {
  const steps = [];
  return {
    scoped: true,
    after: (fn) => steps.push(fn),
    run: async () => {
      for (const fn of steps.reverse()) await fn();
      steps.length = 0;
    },
  };
}

// cleanup(t, fn) runs fn when the test ends, after every step added later. node's own t.after runs
// hooks in the order they were added, which would remove a scratch folder while the programs
// started in it still run (and a supervisor whose data folder is gone can no longer be asked to
// stop). Every helper here takes its clean-up through this.
const stacks = new WeakMap();
export function cleanup(t, fn) {
  if (t.scoped) return t.after(fn);
  let steps = stacks.get(t);
  if (!steps) {
    steps = [];
    stacks.set(t, steps);
    t.after(async () => {
      let failure = null;
      while (steps.length) {
        try { await steps.pop()(); } catch (err) { failure ??= err; }
      }
      if (failure) throw failure;
    });
  }
  steps.push(fn);
}

export async function tempDir(t, prefix = 'bl-test-') {
  const dir = await mkdtemp(join(process.env.TMPDIR ?? tmpdir(), prefix));
  cleanup(t, () => rm(dir, { recursive: true, force: true, maxRetries: 5 }));
  return dir;
}

export function freePort() {
  return new Promise((ok, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

export function portIsFree(port) {
  return new Promise((ok) => {
    const server = net.createServer();
    server.once('error', () => ok(false));
    server.listen(port, '127.0.0.1', () => server.close(() => ok(true)));
  });
}

export async function waitFor(condition, { timeoutMs = 5000, stepMs = 20 } = {}) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await condition()) return true;
    await sleep(stepMs);
  }
  return false;
}

// put writes a file at a "/"-separated path under dir, making its folders.
export async function put(dir, rel, data) {
  const file = join(dir, ...rel.split('/'));
  await mkdir(dirname(file), { recursive: true });
  await writeFile(file, data);
  return file;
}

// copyAppTree copies what a release ships of this repository's app tree into dir.
export async function copyAppTree(dir) {
  await mkdir(dir, { recursive: true });
  for (const rel of await shippedFiles(appDir)) await cp(join(appDir, ...rel.split('/')), join(dir, ...rel.split('/')));
  return dir;
}

export async function readJson(path) {
  try {
    return JSON.parse(await readFile(path, 'utf8'));
  } catch {
    return null;
  }
}

// snapshot maps every file under dir (but the skipped relative paths and what lies under them)
// to its digest.
export async function snapshot(dir, skip = []) {
  const out = {};
  const walk = async (rel) => {
    let entries;
    try {
      entries = await readdir(join(dir, ...rel), { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const path = [...rel, e.name].join('/');
      if (skip.some((s) => path === s || path.startsWith(`${s}/`))) continue;
      if (e.isDirectory()) await walk([...rel, e.name]);
      else out[path] = sha256(await readFile(join(dir, ...rel, e.name)));
    }
  };
  await walk([]);
  return out;
}

// The bridge's line once it listens; read whole, as it can come in two pieces.
const LISTENING = /listening on http:\/\/127\.0\.0\.1:(\d+)\//;

// startBridge runs `node bridge/print-bridge.mjs` in releaseDir, as the supervisor does, and waits
// until it listens (or ends). The BL_ variables of the test's own environment are not passed on.
// stop() ends it (SIGKILL unless told otherwise); pause() and resume() stop and continue the
// process, as a hung bridge would look.
export async function startBridge(t, releaseDir, { env = {}, args = ['--test'], port } = {}) {
  const childEnv = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('BL_')));
  if (port !== undefined) childEnv.BL_BRIDGE_PORT = String(port);
  Object.assign(childEnv, env);
  const proc = spawn(process.execPath, [join('bridge', 'print-bridge.mjs'), ...args], {
    cwd: releaseDir, env: childEnv, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  proc.stdout.on('data', (d) => { stdout += d; });
  proc.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((ok) => proc.on('exit', (code, signal) => ok(signal ? signal : code)));
  const running = () => proc.exitCode === null && proc.signalCode === null;
  const bridge = {
    proc,
    port,
    exited,
    stdout: () => stdout,
    stderr: () => stderr,
    output: () => stdout + stderr,
    stop: async (signal = 'SIGKILL') => {
      if (running()) {
        proc.kill('SIGCONT');
        proc.kill(signal);
      }
      await exited;
    },
    pause: () => proc.kill('SIGSTOP'),
    resume: () => proc.kill('SIGCONT'),
  };
  cleanup(t, () => bridge.stop());
  // A bridge that neither listens nor ends within a minute is left to the test's own checks,
  // which then fail with its output, rather than holding the whole suite.
  await new Promise((ok) => {
    const giveUp = Date.now() + 60_000;
    const timer = setInterval(() => {
      if (LISTENING.test(stdout) || !running() || Date.now() > giveUp) {
        clearInterval(timer);
        ok();
      }
    }, 10);
    exited.then(() => { clearInterval(timer); ok(); });
  });
  const m = LISTENING.exec(stdout);
  if (m) bridge.port = Number(m[1]);
  bridge.base = `http://127.0.0.1:${bridge.port}`;
  return bridge;
}

// request sends one HTTP request to 127.0.0.1:port with exactly the headers given (Host defaults
// to 127.0.0.1:port) and the path as written, unnormalised. It fails when no whole answer has
// come within timeoutMs.
export function request(port, { method = 'GET', path = '/', headers = {}, body, timeoutMs = 30000 } = {}) {
  return new Promise((ok, reject) => {
    const allHeaders = { host: `127.0.0.1:${port}`, ...headers };
    for (const [k, v] of Object.entries(allHeaders)) if (v === undefined) delete allHeaders[k];
    const data = body === undefined ? undefined : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
    if (data) {
      allHeaders['content-type'] ??= 'application/json';
      allHeaders['content-length'] = data.length;
    }
    const req = http.request({ host: '127.0.0.1', port, method, path, headers: allHeaders, setHost: false, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('error', reject);
      res.on('end', () => {
        const buf = Buffer.concat(chunks);
        const text = buf.toString('utf8');
        let data = null;
        try { data = JSON.parse(text); } catch { /* not JSON */ }
        ok({ status: res.statusCode, headers: res.headers, body: buf, text, data, json: () => JSON.parse(text) });
      });
    });
    req.setTimeout(timeoutMs, () => req.destroy(new Error(`no answer to ${method} ${path} within ${timeoutMs} ms`)));
    req.on('error', reject);
    req.end(data);
  });
}

// api sends one JSON request as the till page does: {status, headers, body, text, data}.
export const api = (port, method, path, body, options = {}) => request(port, { method, path, body, ...options });

export const PIN = '2468';

// updateKeys makes a throwaway Ed25519 pair for signing update notices: the private key as a
// PEM file (keyPath) and as a key object, and the public key as the bridge's update-public.key.
export async function updateKeys(t) {
  const keys = makeKeyPair();
  const keyPath = join(await tempDir(t, 'bl-keys-'), 'update-private.pem');
  await writeFile(keyPath, keys.privatePem, { mode: 0o600 });
  return { keyPath, publicKeyText: keys.publicKeyText, privateKey: createPrivateKey(keys.privatePem) };
}

// feedServer is an update service on 127.0.0.1: url is the notice's address; serve() sets the
// notice document and the archive it names, offer() does so for a published update; requests
// lists the paths asked for.
export async function feedServer(t) {
  const files = new Map();
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const body = files.get(req.url);
    res.writeHead(body === undefined ? 404 : 200);
    res.end(body);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  cleanup(t, () => new Promise((ok) => server.close(ok)));
  const base = `http://127.0.0.1:${server.address().port}`;
  const feed = {
    url: `${base}/feed/notice.json`,
    requests,
    serve(doc, archiveName, archiveBytes) {
      files.clear();
      files.set('/feed/notice.json', typeof doc === 'string' ? doc : JSON.stringify(doc));
      if (archiveName) files.set(`/feed/${archiveName}`, archiveBytes);
    },
    offer: (update) => feed.serve(update.doc, update.archiveName, update.archive),
  };
  return feed;
}
