// Shared pieces of the print bridge's tests: throwaway release folders and install roots built in
// a temporary folder from this repository's app tree, the real bridge started on the real Node.js
// on a free loopback port, and raw HTTP requests whose headers the test controls.

import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cp, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { shippedFiles } from '../../tools/manifest.mjs';

export const repo = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const appDir = join(repo, 'app');

export const sha256 = (data) => createHash('sha256').update(data).digest('hex');

// scope collects clean-up steps for a describe block (its after hook runs them); tests pass
// their own context instead, whose after() does the same.
export function scope() {
  const steps = [];
  return {
    after: (fn) => steps.push(fn),
    run: async () => {
      for (const fn of steps.reverse()) await fn();
    },
  };
}

export async function tempDir(t, prefix = 'bl-bridge-') {
  const dir = await mkdtemp(join(tmpdir(), prefix));
  t.after(() => rm(dir, { recursive: true, force: true }));
  return dir;
}

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

export async function portIsFree(port) {
  return new Promise((ok) => {
    const server = net.createServer();
    server.once('error', () => ok(false));
    server.listen(port, '127.0.0.1', () => server.close(() => ok(true)));
  });
}

// Small till files of our own beside whatever the app tree already has, so that the tests know
// bytes in every served folder, including every byte value.
export const FIXTURES = {
  'css/fixture.css': 'body { color: #123456; }\n',
  'js/fixture.js': 'export const fixture = "\u00a3 9.99";\n',
  'assets/fixture.bin': Buffer.from(Array.from({ length: 256 }, (_, i) => i)),
  'config.js': 'window.BL_EPOS_CONFIG = { mode: "demo", tillName: "Test till" };\n',
};
const PAGE_DEFAULTS = {
  'index.html': '<!doctype html><title>fixture till</title>\n',
  'kds.html': '<!doctype html><title>fixture kitchen</title>\n',
  'manifest.webmanifest': '{"name": "fixture"}\n',
  'sw.js': '// fixture service worker\n',
};

async function writeRel(dir, rel, data) {
  const file = join(dir, ...rel.split('/'));
  await mkdir(dirname(file), { recursive: true });
  await writeFile(file, data);
}

// makeRelease copies the shipped app tree into dir and adds the fixtures; extra maps release
// paths to contents that replace or add files (bridge/bridge.config.json, ...).
export async function makeRelease(dir, extra = {}) {
  await mkdir(dir, { recursive: true });
  for (const rel of await shippedFiles(appDir)) {
    await cp(join(appDir, ...rel.split('/')), join(dir, ...rel.split('/')));
  }
  const present = new Set(await shippedFiles(dir));
  for (const [rel, data] of Object.entries(PAGE_DEFAULTS)) if (!present.has(rel)) await writeRel(dir, rel, data);
  for (const [rel, data] of Object.entries({ ...FIXTURES, ...extra })) await writeRel(dir, rel, data);
  return dir;
}

// startBridge runs `node bridge/print-bridge.mjs` in releaseDir, as the supervisor does, and waits
// until it listens (or ends). The BL_ variables of the test's own environment are not passed on.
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
  const bridge = {
    proc,
    port,
    exited,
    stdout: () => stdout,
    stderr: () => stderr,
    stop: async () => {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
      await exited;
    },
  };
  t.after(bridge.stop);
  await new Promise((ok) => {
    const timer = setInterval(() => {
      if (stdout.includes(' listening on ') || proc.exitCode !== null || proc.signalCode !== null) {
        clearInterval(timer);
        ok();
      }
    }, 10);
    exited.then(() => { clearInterval(timer); ok(); });
  });
  const m = /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(stdout);
  if (m) bridge.port = Number(m[1]);
  return bridge;
}

// request sends one HTTP request to 127.0.0.1:port with exactly the headers given (Host defaults
// to 127.0.0.1:port) and the path as written, unnormalised.
export function request(port, { method = 'GET', path = '/', headers = {}, body } = {}) {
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
      res.on('end', () => {
        const buf = Buffer.concat(chunks);
        ok({ status: res.statusCode, headers: res.headers, body: buf, json: () => JSON.parse(buf.toString('utf8')) });
      });
    });
    req.on('error', reject);
    req.end(data);
  });
}

export const api = (port, method, path, body) => request(port, { method, path, body }).then((r) => ({ ...r, data: r.json() }));

// snapshot maps every file under dir (but the skipped relative paths' prefixes) to its digest.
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

export async function waitFor(condition, { timeoutMs = 5000, stepMs = 20 } = {}) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await condition()) return true;
    await new Promise((ok) => setTimeout(ok, stepMs));
  }
  return false;
}
