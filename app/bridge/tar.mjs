// Strict reader of the gzip-compressed tar archives that carry online updates.
//
// An update archive may hold plain files and folders only, in the POSIX ustar format. Anything
// else (links, devices, pipes, pax or GNU extension headers) is refused, and so is every name that
// could land outside the target folder or that Windows would treat specially: an absolute name, a
// "." or ".." part, an empty part, a backslash, a colon, control characters, the characters
// < > " | ? *, a part ending in a dot or a blank, or a device name such as CON or COM1. Two entries
// whose names differ only in letter case are refused too, because they are the same file on Windows.
// At most 5000 files and 200 MiB of file contents are unpacked; sizes are checked from each header
// before its bytes are written. Files are created fresh (never opened through an existing entry)
// inside a folder that the caller has just made.

import { closeSync, createReadStream, mkdirSync, openSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { createGunzip } from 'node:zlib';

export const TAR_LIMITS = Object.freeze({ maxFiles: 5000, maxBytes: 200 * 1024 * 1024 });

export class TarError extends Error {}

const BLOCK = 512;
const RESERVED = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\..*)?$/i;

// unsafeName gives the reason a name may not be unpacked, or null for a safe one.
export function unsafeName(name) {
  if (name === '') return 'the name is empty';
  if (name.length > 240) return 'the name is too long';
  if (name.startsWith('/')) return 'the name is absolute';
  if (/[\\:<>"|?*\u0000-\u001f\u007f]/.test(name)) return 'the name holds a character that is not allowed';
  for (const part of name.split('/')) {
    if (part === '' || part === '.' || part === '..') return 'the name has an empty, "." or ".." part';
    if (/[. ]$/.test(part)) return 'a part of the name ends in a dot or a blank';
    if (RESERVED.test(part)) return 'a part of the name is a Windows device name';
  }
  return null;
}

function text(block, start, length) {
  const end = block.indexOf(0, start);
  return block.toString('utf8', start, end === -1 || end > start + length ? start + length : end);
}

function octal(block, start, length, what) {
  if (block[start] & 0x80) throw new TarError(`an entry's ${what} is too large`);
  const field = text(block, start, length).trim();
  if (field === '') return 0;
  if (!/^[0-7]+$/.test(field)) throw new TarError(`an entry's ${what} is not a number`);
  return parseInt(field, 8);
}

const KINDS = {
  '1': 'a hard link', '2': 'a symbolic link', '3': 'a character device', '4': 'a block device',
  '6': 'a pipe', '7': 'a contiguous file', x: 'a pax extended header', g: 'a pax global header',
  L: 'a GNU long name', K: 'a GNU long link name',
};

function parseHeader(block) {
  const stored = octal(block, 148, 8, 'checksum');
  let sum = 0;
  for (let i = 0; i < BLOCK; i++) sum += i >= 148 && i < 156 ? 0x20 : block[i];
  if (sum !== stored) throw new TarError('an entry header is damaged (checksum)');
  const magic = block.toString('latin1', 257, 263);
  if (magic !== 'ustar\u0000' && magic !== 'ustar ') throw new TarError('an entry is not in the ustar format');
  let name = text(block, 0, 100);
  const prefix = magic === 'ustar\u0000' ? text(block, 345, 155) : '';
  if (prefix !== '') name = `${prefix}/${name}`;
  const flag = String.fromCharCode(block[156]);
  const size = octal(block, 124, 12, 'size');
  let type;
  if (flag === '0' || flag === '\u0000') type = 'file';
  else if (flag === '5') type = 'dir';
  else throw new TarError(`"${name}" is ${KINDS[flag] ?? `an entry of type "${flag}"`}; an update may hold plain files and folders only`);
  if (type === 'dir') {
    if (size !== 0) throw new TarError(`folder "${name}" claims a size`);
    if (name.endsWith('/')) name = name.slice(0, -1);
  }
  const reason = unsafeName(name);
  if (reason) throw new TarError(`unsafe name ${JSON.stringify(name)} in the update archive: ${reason}`);
  return { name, type, size };
}

// TarUnpacker takes the decompressed tar bytes in chunks and writes the entries under destDir.
class TarUnpacker {
  constructor(destDir, limits) {
    this.destDir = destDir;
    this.limits = limits;
    this.pending = [];
    this.pendingLength = 0;
    this.entry = null;
    this.remaining = 0;
    this.padding = 0;
    this.fd = null;
    this.done = false;
    this.sawZeroBlock = false;
    this.kinds = new Map();
    this.files = [];
    this.dirCount = 0;
    this.bytes = 0;
  }

  take(n) {
    const all = this.pending.length === 1 ? this.pending[0] : Buffer.concat(this.pending, this.pendingLength);
    const head = all.subarray(0, n);
    const rest = all.subarray(n);
    this.pending = rest.length ? [rest] : [];
    this.pendingLength = rest.length;
    return head;
  }

  push(chunk) {
    this.pending.push(chunk);
    this.pendingLength += chunk.length;
    while (!this.done) {
      if (this.entry) {
        if (this.pendingLength === 0) return;
        const part = this.take(Math.min(this.remaining, this.pendingLength));
        for (let off = 0; off < part.length;) off += writeSync(this.fd, part, off);
        this.remaining -= part.length;
        if (this.remaining === 0) this.finishFile();
        continue;
      }
      if (this.padding > 0) {
        if (this.pendingLength === 0) return;
        this.padding -= this.take(Math.min(this.padding, this.pendingLength)).length;
        continue;
      }
      if (this.pendingLength < BLOCK) return;
      const block = this.take(BLOCK);
      if (block.every((b) => b === 0)) {
        if (this.sawZeroBlock) this.done = true;
        this.sawZeroBlock = true;
        continue;
      }
      if (this.sawZeroBlock) throw new TarError('the update archive holds an entry after its end marker');
      this.begin(parseHeader(block));
    }
  }

  // Checks the entry against those before it, the folder structure and the limits.
  register(name, type) {
    const parts = name.toLowerCase().split('/');
    for (let i = 1; i < parts.length; i++) {
      const parent = parts.slice(0, i).join('/');
      if (this.kinds.get(parent) === 'file') throw new TarError(`"${name}" lies inside the file "${parent}"`);
      this.kinds.set(parent, 'dir');
    }
    const key = parts.join('/');
    const before = this.kinds.get(key);
    if (before === 'file' || (before && type === 'file')) {
      throw new TarError(`"${name}" appears twice in the update archive (letter case aside)`);
    }
    this.kinds.set(key, type);
  }

  begin({ name, type, size }) {
    this.register(name, type);
    if (type === 'dir') {
      this.dirCount += 1;
      if (this.dirCount > this.limits.maxFiles) throw new TarError(`the update archive holds more than ${this.limits.maxFiles} folders`);
      mkdirSync(join(this.destDir, ...name.split('/')), { recursive: true });
      return;
    }
    if (this.files.length + 1 > this.limits.maxFiles) throw new TarError(`the update archive holds more than ${this.limits.maxFiles} files`);
    if (this.bytes + size > this.limits.maxBytes) throw new TarError(`the update archive unpacks to more than ${this.limits.maxBytes} bytes`);
    this.bytes += size;
    const parts = name.split('/');
    if (parts.length > 1) mkdirSync(join(this.destDir, ...parts.slice(0, -1)), { recursive: true });
    this.fd = openSync(join(this.destDir, ...parts), 'wx', 0o644);
    this.entry = name;
    this.remaining = size;
    this.padding = (BLOCK - (size % BLOCK)) % BLOCK;
    if (size === 0) this.finishFile();
  }

  finishFile() {
    closeSync(this.fd);
    this.fd = null;
    this.files.push(this.entry);
    this.entry = null;
  }

  close() {
    if (this.fd !== null) {
      try { closeSync(this.fd); } catch {}
      this.fd = null;
    }
  }
}

// extractTarGz unpacks archivePath into destDir (which must exist and be empty) and gives the
// list of files unpacked, as "/"-separated relative paths in archive order.
export async function extractTarGz(archivePath, destDir, limits = TAR_LIMITS) {
  const unpacker = new TarUnpacker(destDir, limits);
  const input = createGunzip();
  const source = createReadStream(archivePath);
  source.on('error', (err) => input.destroy(err));
  source.pipe(input);
  try {
    for await (const chunk of input) {
      unpacker.push(chunk);
      if (unpacker.done) break;
    }
  } catch (err) {
    if (err instanceof TarError) throw err;
    if (err.code && err.code.startsWith('Z_')) throw new TarError(`the update archive is not valid gzip data: ${err.message}`);
    throw err;
  } finally {
    unpacker.close();
    source.destroy();
    input.destroy();
  }
  if (!unpacker.done && !(unpacker.sawZeroBlock && !unpacker.entry && unpacker.pendingLength === 0)) {
    throw new TarError('the update archive is cut short');
  }
  return unpacker.files;
}
