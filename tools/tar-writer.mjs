// Writes POSIX ustar archives, gzip-compressed: the update archives of publish-update.mjs.
// tarHeader is exported on its own so that tests can build archives with entries that the
// updater must refuse (links, ".." names, devices).

import { writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';

const BLOCK = 512;

function field(block, offset, length, value) {
  const bytes = Buffer.from(value, 'utf8');
  if (bytes.length > length) throw new Error(`tar field too long: ${value}`);
  bytes.copy(block, offset);
}

function octal(block, offset, length, value) {
  field(block, offset, length, `${value.toString(8).padStart(length - 1, '0')}\u0000`);
}

// tarHeader builds one header block. type is the tar type flag ("0" file, "5" folder, "2" symbolic
// link ...). Names longer than 100 bytes are split into the ustar prefix at a "/".
export function tarHeader({ name, size = 0, type = '0', linkname = '', mode = type === '5' ? 0o755 : 0o644, mtime = 0 }) {
  const block = Buffer.alloc(BLOCK);
  let prefix = '';
  let base = name;
  if (Buffer.byteLength(name) > 100) {
    const cut = name.lastIndexOf('/', name.length - 1 - (name.endsWith('/') ? 1 : 0));
    prefix = name.slice(0, cut);
    base = name.slice(cut + 1);
  }
  field(block, 0, 100, base);
  octal(block, 100, 8, mode);
  octal(block, 108, 8, 0);
  octal(block, 116, 8, 0);
  octal(block, 124, 12, size);
  octal(block, 136, 12, mtime);
  field(block, 148, 8, '        ');
  field(block, 156, 1, type);
  field(block, 157, 100, linkname);
  field(block, 257, 6, 'ustar\u0000');
  field(block, 263, 2, '00');
  field(block, 345, 155, prefix);
  let sum = 0;
  for (const b of block) sum += b;
  field(block, 148, 8, `${sum.toString(8).padStart(6, '0')}\u0000 `);
  return block;
}

// tarBytes builds a whole archive from entries {name, data} (files) or {name, type, ...}
// (anything else, written with its header only, or with data when given).
export function tarBytes(entries) {
  const parts = [];
  for (const e of entries) {
    const data = e.data === undefined ? Buffer.alloc(0) : Buffer.from(e.data);
    parts.push(tarHeader({ ...e, size: e.size ?? data.length }));
    if (data.length) {
      parts.push(data);
      const pad = (BLOCK - (data.length % BLOCK)) % BLOCK;
      if (pad) parts.push(Buffer.alloc(pad));
    }
  }
  parts.push(Buffer.alloc(2 * BLOCK));
  return Buffer.concat(parts);
}

export function writeTarGz(path, entries) {
  const bytes = gzipSync(tarBytes(entries), { level: 9 });
  writeFileSync(path, bytes);
  return bytes;
}
