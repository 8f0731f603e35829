// File helpers of the updater: whole-file replacement, digests, checked copies, retried removal,
// and the JSON text form of the records shared with the installer and the supervisor.

import { createHash } from 'node:crypto';
import { createReadStream } from 'node:fs';
import { copyFile, mkdir, open, rename, rm } from 'node:fs/promises';
import { dirname } from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// recordText writes a record as the other programs do: two-space indentation, no line break at
// the end, and <, > and & inside strings escaped as \u003c, \u003e and \u0026.
export function recordText(value) {
  return JSON.stringify(value, null, 2).replace(/[<>&]/g, (c) => `\\u00${c.charCodeAt(0).toString(16)}`);
}

// renameRetry renames over an existing target, trying 20 times 250 ms apart: on Windows a virus
// scanner or the indexer may hold a file for a moment.
export async function renameRetry(from, to, { attempts = 20, delayMs = 250 } = {}) {
  let last;
  for (let i = 0; i < attempts; i++) {
    try {
      await rename(from, to);
      return;
    } catch (err) {
      last = err;
      if (i + 1 < attempts) await sleep(delayMs);
    }
  }
  throw last;
}

// atomicWrite replaces a file whole: a ".tmp" beside it, flushed to disk, renamed over it.
export async function atomicWrite(path, data) {
  await mkdir(dirname(path), { recursive: true });
  const tmp = `${path}.tmp`;
  const handle = await open(tmp, 'w', 0o644);
  try {
    await handle.writeFile(data);
    await handle.sync();
  } finally {
    await handle.close();
  }
  await renameRetry(tmp, path);
}

export function sha256File(path) {
  return new Promise((resolve, reject) => {
    const hash = createHash('sha256');
    let size = 0;
    const stream = createReadStream(path);
    stream.on('error', reject);
    stream.on('data', (chunk) => { size += chunk.length; hash.update(chunk); });
    stream.on('end', () => resolve({ sha256: hash.digest('hex'), size }));
  });
}

// copyChecked copies a file (creating folders) and proves the copy has the source's digest,
// which it returns.
export async function copyChecked(source, target) {
  await mkdir(dirname(target), { recursive: true });
  await copyFile(source, target);
  const [a, b] = await Promise.all([sha256File(source), sha256File(target)]);
  if (a.sha256 !== b.sha256) throw new Error(`the copy of ${source} differs from the original`);
  return b.sha256;
}

// removeAll removes a file or folder tree, trying 5 times 300 ms apart; a missing path is fine.
export async function removeAll(path) {
  let last;
  for (let i = 0; i < 5; i++) {
    try {
      await rm(path, { recursive: true, force: true });
      return;
    } catch (err) {
      last = err;
      await sleep(300);
    }
  }
  throw last;
}

// localStamp is the local time as YYYYMMDD-hhmmss (backup folder names).
export function localStamp(date = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}${p(date.getMonth() + 1)}${p(date.getDate())}-${p(date.getHours())}${p(date.getMinutes())}${p(date.getSeconds())}`;
}

// localRfc3339 is the local time with its zone offset, to the second ("Z" in UTC).
export function localRfc3339(date = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  const offset = -date.getTimezoneOffset();
  const zone = offset === 0 ? 'Z' : `${offset > 0 ? '+' : '-'}${p(Math.floor(Math.abs(offset) / 60))}:${p(Math.abs(offset) % 60)}`;
  return `${date.getFullYear()}-${p(date.getMonth() + 1)}-${p(date.getDate())}T${p(date.getHours())}:${p(date.getMinutes())}:${p(date.getSeconds())}${zone}`;
}
