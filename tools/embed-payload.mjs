#!/usr/bin/env node
// Appends a payload tree to the installer program, so that the program carries it inside
// itself and reads it in place.
//
//   node tools/embed-payload.mjs --program FILE --tree DIR --prefix data/windows --out FILE
//
// The output is the program's bytes, then every file of the tree (paths in byte order, each
// named "<prefix>/<path>"), then a compact JSON index, then a 32-byte trailer:
//   magic "BLEPOS-PAYLOAD\0\x01" (16 bytes), index offset (u64 LE), index length (u64 LE).
// Offsets are absolute positions in the output file. The reader is
// internal/payload/archive.cpp; the two must change together.

import { createReadStream, createWriteStream } from 'node:fs';
import { chmod, readdir, rename, rm, stat } from 'node:fs/promises';
import { join, relative, sep } from 'node:path';
import { once } from 'node:events';
import { fail, parseArgs, runMain } from './cli.mjs';

const MAGIC = Buffer.from([...Buffer.from('BLEPOS-PAYLOAD', 'latin1'), 0, 1]);

async function listFiles(dir) {
  const out = [];
  async function walk(d) {
    for (const e of await readdir(d, { withFileTypes: true })) {
      const p = join(d, e.name);
      if (e.isDirectory()) await walk(p);
      else if (e.isFile()) out.push(relative(dir, p).split(sep).join('/'));
      else fail(`${p}: only plain files and folders can be embedded`);
    }
  }
  await walk(dir);
  return out.sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
}

async function append(out, file) {
  for await (const chunk of createReadStream(file)) {
    if (!out.write(chunk)) await once(out, 'drain');
  }
}

export async function embed({ program, tree, prefix, out }) {
  const files = await listFiles(tree);
  if (files.length === 0) fail(`${tree}: the payload tree is empty`);
  const tmp = `${out}.tmp`;
  const w = createWriteStream(tmp);
  let offset = (await stat(program)).size;
  await append(w, program);
  const index = [];
  for (const rel of files) {
    const p = join(tree, ...rel.split('/'));
    const size = (await stat(p)).size;
    index.push({ path: prefix ? `${prefix}/${rel}` : rel, offset, size });
    await append(w, p);
    offset += size;
  }
  const indexBytes = Buffer.from(JSON.stringify({ files: index }), 'utf8');
  const trailer = Buffer.alloc(32);
  MAGIC.copy(trailer, 0);
  trailer.writeBigUInt64LE(BigInt(offset), 16);
  trailer.writeBigUInt64LE(BigInt(indexBytes.length), 24);
  w.write(indexBytes);
  w.end(trailer);
  await once(w, 'finish');
  // The result is still the program: it keeps the program's permissions (runnable on Linux).
  await chmod(tmp, (await stat(program)).mode & 0o777);
  await rm(out, { force: true });
  await rename(tmp, out);
  return { files: files.length, bytes: offset + indexBytes.length + trailer.length };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  await runMain(async () => {
    const usage = 'embed-payload.mjs --program FILE --tree DIR --prefix PREFIX --out FILE';
    const o = parseArgs(process.argv.slice(2), { program: 'string', tree: 'string', prefix: 'string', out: 'string' }, usage);
    for (const k of ['program', 'tree', 'out']) if (!o[k]) fail(`--${k} is required\nusage: ${usage}`);
    const r = await embed({ program: o.program, tree: o.tree, prefix: o.prefix ?? '', out: o.out });
    process.stdout.write(`embedded ${r.files} files into ${o.out} (${r.bytes} bytes)\n`);
  });
}
