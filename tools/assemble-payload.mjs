#!/usr/bin/env node
// Assembles the payload tree that the installer carries, with its contents list MANIFEST.json.
//
//   node tools/assemble-payload.mjs --out DIR --launcher FILE
//        [--target windows|linux] [--runtimes real|stub] [--build-seq N] [--app-version V]
//        [--app DIR] [--cache DIR] [--linux-runtime FILE]
//
//   --out          the payload folder to make, normally .../data/windows (or data/linux). An existing
//                  folder is replaced only when it is empty or an earlier payload (holds MANIFEST.json).
//   --launcher     the built launcher program (a placeholder file until the launcher exists).
//   --target       windows (default): runtime/win-x64-node.exe.gz and runtime/win-x86-node.exe.gz,
//                  launcher/brightledge-epos.exe, installed as bin/brightledge-epos.exe.
//                  linux: for the Linux build of the installer: runtime/linux-x64-node.gz, a small
//                  shell program that runs this computer's Node.js (installed as runtime/node, arch
//                  "linux-x64", the Linux platform's machine type), and launcher/brightledge-epos
//                  (the launcher stripped of its symbols), installed as bin/brightledge-epos.
//   --runtimes     real (default): the pinned Windows runtimes, fetched and checked by
//                  node-runtimes.mjs (cache: --cache, $BL_RUNTIME_CACHE or $XDG_CACHE_HOME);
//                  stub: tiny stand-in files instead, for fast tests (such a payload cannot run the
//                  bridge on Windows). Ignored for linux.
//   --build-seq    the build sequence number (default: the UTC date and hour, YYYYMMDDhh).
//   --app-version  the application version (default: "version" of app/package.json).
//   --app          the app tree to ship (default: this repository's app/).
//   --linux-runtime  linux only: the program to carry as runtime/node instead of the small shell
//                  program, such as this computer's Node.js itself (a payload of real size, as the
//                  benchmarks use).
//
// The tree holds MANIFEST.json, app/<every shipped file>, launcher/<launcher> and runtime/<...>;
// MANIFEST.json lists the app files sorted by path in byte order (src "app/" + path), then the
// runtime entries (gzip, with arch), then the launcher. Every file of the tree but MANIFEST.json
// is named by exactly one src; the tool checks this, and every size and digest, before it
// replaces --out.

import { execFile } from 'node:child_process';
import { createReadStream, createWriteStream, readFileSync } from 'node:fs';
import { mkdir, readdir, rename, rm, stat, writeFile } from 'node:fs/promises';
import { basename, dirname, join, resolve } from 'node:path';
import { pipeline } from 'node:stream/promises';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { createGunzip, createGzip } from 'node:zlib';
import { copyChecked, sha256File } from '../app/bridge/files.mjs';
import { fail, parseArgs, runMain } from './cli.mjs';
import { byteOrder, manifestText, shippedFiles, VERSION_PATTERN } from './manifest.mjs';
import { pinnedRuntime } from './node-runtimes.mjs';

const execFileAsync = promisify(execFile);
const repo = resolve(fileURLToPath(new URL('..', import.meta.url)));
const USAGE = 'node tools/assemble-payload.mjs --out DIR --launcher FILE [--target windows|linux] ' +
  '[--runtimes real|stub] [--build-seq N] [--app-version V] [--app DIR] [--cache DIR] [--linux-runtime FILE]';

export const LINUX_NODE_SCRIPT = `#!/bin/sh
# Runs the print bridge on this computer's own Node.js (the Linux build carries no runtime).
if command -v node >/dev/null 2>&1; then exec node "$@"; fi
exec /usr/bin/node "$@"
`;

function defaultBuildSeq(date = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  return Number(`${date.getUTCFullYear()}${p(date.getUTCMonth() + 1)}${p(date.getUTCDate())}${p(date.getUTCHours())}`);
}

async function gzipFile(source, target) {
  await pipeline(createReadStream(source), createGzip({ level: 9 }), createWriteStream(target, { flags: 'wx' }));
}

async function gunzipDigest(path) {
  const { createHash } = await import('node:crypto');
  const hash = createHash('sha256');
  let size = 0;
  await pipeline(createReadStream(path), createGunzip(), async function* (chunks) {
    for await (const chunk of chunks) {
      size += chunk.length;
      hash.update(chunk);
    }
  });
  return { sha256: hash.digest('hex'), size };
}

async function listTree(dir, rel = []) {
  const out = [];
  for (const entry of await readdir(join(dir, ...rel), { withFileTypes: true })) {
    if (entry.isDirectory()) out.push(...(await listTree(dir, [...rel, entry.name])));
    else out.push([...rel, entry.name].join('/'));
  }
  return out;
}

// runtimeSources gives the uncompressed runtime files to carry: [{arch, file, src, path}].
async function runtimeSources(target, runtimes, work, cache, linuxRuntime) {
  if (target === 'linux') {
    const file = linuxRuntime ?? join(work, 'linux-node');
    if (!linuxRuntime) await writeFile(file, LINUX_NODE_SCRIPT, { mode: 0o755 });
    return [{ arch: 'linux-x64', file, src: 'runtime/linux-x64-node.gz', path: 'runtime/node' }];
  }
  const out = [];
  for (const arch of ['win-x64', 'win-x86']) {
    let file;
    if (runtimes === 'stub') {
      file = join(work, `${arch}-node.exe`);
      await writeFile(file, `stand-in node.exe for ${arch}: this payload is for tests only\n`);
      out.push({ arch, file, src: `runtime/${arch}-node.exe.gz`, path: 'runtime/node.exe' });
    } else {
      // The compressed form is kept beside the pinned program, so later builds only copy it.
      file = await pinnedRuntime(arch, cache);
      const gz = `${file}.gz`;
      try {
        await stat(gz);
      } catch {
        await rm(`${gz}.partial`, { force: true });
        await gzipFile(file, `${gz}.partial`);
        await rename(`${gz}.partial`, gz);
      }
      out.push({ arch, file, gz, src: `runtime/${arch}-node.exe.gz`, path: 'runtime/node.exe' });
    }
  }
  return out;
}

async function prepareOut(out) {
  let names;
  try {
    names = await readdir(out);
  } catch (err) {
    if (err.code === 'ENOENT') return;
    throw err;
  }
  if (names.length && !names.includes('MANIFEST.json')) {
    fail(`${out} is not empty and holds no MANIFEST.json; it will not be replaced`);
  }
}

export async function assemblePayload({ out, launcher, target = 'windows', runtimes = 'real', buildSeq, appVersion, appDir, cache, linuxRuntime }) {
  if (!['windows', 'linux'].includes(target)) fail('--target must be windows or linux');
  if (!['real', 'stub'].includes(runtimes)) fail('--runtimes must be real or stub');
  if (linuxRuntime !== undefined) {
    if (target !== 'linux') fail('--linux-runtime is for --target linux only');
    const info = await stat(linuxRuntime).catch(() => null);
    if (!info?.isFile()) fail(`the runtime ${linuxRuntime} is not a file`);
    linuxRuntime = resolve(linuxRuntime);
  }
  appDir = resolve(appDir ?? join(repo, 'app'));
  if (appVersion === undefined) {
    try {
      appVersion = JSON.parse(readFileSync(join(appDir, 'package.json'), 'utf8')).version;
    } catch (err) {
      fail(`the app version cannot be read from ${join(appDir, 'package.json')}: ${err.message}`);
    }
  }
  if (typeof appVersion !== 'string' || !VERSION_PATTERN.test(appVersion)) fail(`the app version "${appVersion}" is not valid`);
  buildSeq = buildSeq ?? defaultBuildSeq();
  if (!Number.isSafeInteger(buildSeq) || buildSeq < 1) fail('--build-seq must be a positive whole number');
  let launcherInfo;
  try {
    launcherInfo = await stat(launcher);
  } catch {
    fail(`the launcher ${launcher} does not exist`);
  }
  if (!launcherInfo.isFile()) fail(`the launcher ${launcher} is not a file`);

  out = resolve(out);
  await prepareOut(out);
  const partial = `${out}.partial`;
  await rm(partial, { recursive: true, force: true });
  await mkdir(partial, { recursive: true });
  try {
    const files = [];
    for (const path of await shippedFiles(appDir)) {
      const src = `app/${path}`;
      const sha256 = await copyChecked(join(appDir, ...path.split('/')), join(partial, ...src.split('/')));
      const { size } = await stat(join(partial, ...src.split('/')));
      files.push({ path, size, sha256, src });
    }
    if (!files.some((f) => f.path === 'bridge/print-bridge.mjs')) fail(`${appDir} holds no bridge/print-bridge.mjs`);

    const work = join(partial, '.work');
    await mkdir(join(partial, 'runtime'), { recursive: true });
    await mkdir(work);
    for (const rt of await runtimeSources(target, runtimes, work, cache, linuxRuntime)) {
      const { sha256, size } = await sha256File(rt.file);
      const target = join(partial, ...rt.src.split('/'));
      if (rt.gz) await copyChecked(rt.gz, target);
      else await gzipFile(rt.file, target);
      files.push({ path: rt.path, size, sha256, src: rt.src, gzip: true, arch: rt.arch });
    }
    await rm(work, { recursive: true });

    const launcherName = target === 'windows' ? 'brightledge-epos.exe' : 'brightledge-epos';
    const launcherSrc = `launcher/${launcherName}`;
    const launcherCopy = join(partial, 'launcher', launcherName);
    let launcherSha;
    let launcherSize = launcherInfo.size;
    if (target === 'linux') {
      // The Windows launcher is linked without symbols; the Linux build keeps its debugging
      // symbols for the tests, so the copy that is installed is stripped here.
      await mkdir(dirname(launcherCopy), { recursive: true });
      try {
        await execFileAsync('strip', ['--strip-all', '-o', launcherCopy, launcher]);
      } catch (err) {
        fail(`the launcher ${launcher} could not be stripped: ${err.stderr || err.message}`);
      }
      ({ sha256: launcherSha, size: launcherSize } = await sha256File(launcherCopy));
    } else {
      launcherSha = await copyChecked(launcher, launcherCopy);
    }
    const manifest = manifestText({
      appVersion,
      buildSeq,
      files,
      launcher: { path: `bin/${launcherName}`, size: launcherSize, sha256: launcherSha, src: launcherSrc },
    });
    await writeFile(join(partial, 'MANIFEST.json'), manifest);
    await verifyPayload(partial);

    await rm(out, { recursive: true, force: true });
    await mkdir(dirname(out), { recursive: true });
    await rename(partial, out);
  } catch (err) {
    await rm(partial, { recursive: true, force: true });
    throw err;
  }
  return { out, buildId: `${appVersion}-b${buildSeq}` };
}

// verifyPayload re-reads a payload tree and checks it against its MANIFEST.json: every entry's
// file present with its size and digest (decompressed for gzip entries), the app entries in byte
// order, and every file but MANIFEST.json named by exactly one src.
export async function verifyPayload(dir) {
  const manifest = JSON.parse(readFileSync(join(dir, 'MANIFEST.json'), 'utf8'));
  const entries = [...manifest.files, manifest.launcher];
  const srcs = entries.map((e) => e.src);
  const appPaths = manifest.files.filter((e) => !e.gzip).map((e) => e.path);
  if (appPaths.some((p, i) => i > 0 && byteOrder(appPaths[i - 1], p) >= 0)) fail('the app entries are not in byte order');
  if (new Set(srcs).size !== srcs.length) fail('two entries name the same src');
  const onDisk = (await listTree(dir)).filter((p) => p !== 'MANIFEST.json').sort(byteOrder);
  const named = [...srcs].sort(byteOrder);
  if (onDisk.join('\n') !== named.join('\n')) {
    const extra = onDisk.filter((p) => !srcs.includes(p));
    const missing = named.filter((p) => !onDisk.includes(p));
    fail(`the payload and its contents list differ (not listed: ${extra.join(', ') || 'none'}; missing: ${missing.join(', ') || 'none'})`);
  }
  for (const e of entries) {
    const file = join(dir, ...e.src.split('/'));
    const actual = e.gzip ? await gunzipDigest(file) : await sha256File(file);
    if (actual.sha256 !== e.sha256 || actual.size !== e.size) fail(`${e.src} does not match its entry in MANIFEST.json`);
  }
  return manifest;
}

async function main() {
  const o = parseArgs(process.argv.slice(2), {
    out: 'string', launcher: 'string', target: 'string', runtimes: 'string',
    'build-seq': 'string', 'app-version': 'string', app: 'string', cache: 'string', 'linux-runtime': 'string',
  }, USAGE);
  if (!o.out || !o.launcher) fail(`--out and --launcher are required\nusage: ${USAGE}`);
  if (o['build-seq'] !== undefined && !/^[1-9][0-9]{0,17}$/.test(o['build-seq'])) fail('--build-seq must be a positive whole number');
  const result = await assemblePayload({
    out: o.out,
    launcher: o.launcher,
    target: o.target,
    runtimes: o.runtimes,
    buildSeq: o['build-seq'] === undefined ? undefined : Number(o['build-seq']),
    appVersion: o['app-version'],
    appDir: o.app,
    cache: o.cache,
    linuxRuntime: o['linux-runtime'],
  });
  process.stdout.write(`payload ${result.buildId} assembled in ${result.out} (${basename(result.out)})\n`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runMain(main);
