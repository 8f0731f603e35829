// The contents list MANIFEST.json as the installer reads it, and the selection of the app tree
// that a release ships.
//
// Shape: {"product", "appVersion", "buildSeq", "buildId", "files": [...], "launcher": {...}}, each
// entry {"path", "size", "sha256", "src", "gzip" (only when true), "arch" (only when not empty)},
// two-space indentation, no line break at the end, < > & in strings written as \u003c \u003e \u0026.
// The same text serves as RELEASE.json inside an update archive.

import { lstat, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { recordText } from '../app/bridge/files.mjs';
import { unsafeName } from '../app/bridge/tar.mjs';

export const PRODUCT = 'Brightledge EPOS';
export const VERSION_PATTERN = /^[0-9A-Za-z][0-9A-Za-z.+_-]{0,39}$/;

export function fileEntry({ path, size, sha256, src, gzip = false, arch = '' }) {
  const entry = { path, size, sha256, src };
  if (gzip) entry.gzip = true;
  if (arch) entry.arch = arch;
  return entry;
}

export const byteOrder = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b));

export function manifestText({ appVersion, buildSeq, files, launcher }) {
  return recordText({
    product: PRODUCT,
    appVersion,
    buildSeq,
    buildId: `${appVersion}-b${buildSeq}`,
    files: files.map(fileEntry),
    launcher: fileEntry(launcher),
  });
}

// What of the app tree is not shipped: the venue's own settings files (each till gets its own
// from data), the bridge's logs, test prints and record of printed jobs, tests, packages, editor
// and system leftovers.
const VENUE_FILES = new Set(['config.js', 'bridge/bridge.config.json', 'bridge/dojo.config.json']);
const LOCAL_FOLDERS = new Set(['bridge/logs', 'bridge/test-output', 'bridge/run']);
const SKIPPED_FOLDER_NAMES = new Set(['node_modules', 'test', 'tests', '__tests__']);
const SKIPPED_FILE = /(\.test\.[cm]?js|\.tmp|\.log|\.bak|\.swp|~)$/;

export function shipped(rel, isDir) {
  const name = rel.split('/').pop();
  if (name.startsWith('.')) return false;
  if (isDir) return !LOCAL_FOLDERS.has(rel) && !SKIPPED_FOLDER_NAMES.has(name);
  return !VENUE_FILES.has(rel) && !SKIPPED_FILE.test(name);
}

// shippedFiles lists the app tree's shipped files as "/"-separated paths in byte order.
export async function shippedFiles(appDir) {
  const out = [];
  const walk = async (rel) => {
    for (const entry of await readdir(join(appDir, ...rel), { withFileTypes: true })) {
      const path = [...rel, entry.name].join('/');
      const info = await lstat(join(appDir, ...rel, entry.name));
      if (info.isDirectory()) {
        if (shipped(path, true)) await walk([...rel, entry.name]);
      } else if (info.isFile()) {
        if (!shipped(path, false)) continue;
        const reason = unsafeName(path);
        if (reason) throw new Error(`app/${path} cannot be shipped: ${reason}`);
        out.push(path);
      } else if (shipped(path, false)) {
        throw new Error(`app/${path} is not a plain file (links are not shipped)`);
      }
    }
  };
  await walk([]);
  return out.sort(byteOrder);
}
