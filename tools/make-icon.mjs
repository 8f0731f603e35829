#!/usr/bin/env node
// Draws the product icon of both Windows programs and writes it as a Windows icon file:
//
//   node tools/make-icon.mjs --out FILE.ico [--png-dir DIR]
//
// The product's mark (tools/product-mark.mjs: the logo's sun over a ledge, with its rounded
// corners) drawn from its shapes at each size (16, 24, 32, 48 and 256 pixels), so small sizes
// stay sharp instead of being scaled down from a large picture. The small sizes are
// 32-bit bitmaps with their alpha channel (what every Windows reads), the 256-pixel one a PNG
// (what Windows expects at that size). --png-dir also writes each size as a PNG, for a look.
// The same input always gives the same bytes.

import { mkdirSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fail, parseArgs, runMain } from './cli.mjs';
import { encodePng, markPixels } from './product-mark.mjs';

const USAGE = 'node tools/make-icon.mjs --out FILE.ico [--png-dir DIR]';
export const SIZES = [16, 24, 32, 48, 256];

// The bitmap form of an icon image: its header (height counted twice, for the colour rows
// and the mask rows), the BGRA rows bottom first, then a mask that hides nothing (the alpha
// channel decides).
function bitmap(size, rgba) {
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(size, 4);
  header.writeInt32LE(size * 2, 8);
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(32, 14);
  const colour = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const from = (y * size + x) * 4, to = ((size - 1 - y) * size + x) * 4;
      colour[to] = rgba[from + 2];
      colour[to + 1] = rgba[from + 1];
      colour[to + 2] = rgba[from];
      colour[to + 3] = rgba[from + 3];
    }
  }
  const maskRow = Math.ceil(size / 32) * 4;
  return Buffer.concat([header, colour, Buffer.alloc(maskRow * size)]);
}

export function icon() {
  const images = SIZES.map((size) => {
    const rgba = markPixels(size, { rounded: true });
    return { size, data: size >= 256 ? encodePng(size, size, rgba) : bitmap(size, rgba) };
  });
  const dir = Buffer.alloc(6 + 16 * images.length);
  dir.writeUInt16LE(0, 0);
  dir.writeUInt16LE(1, 2);  // an icon
  dir.writeUInt16LE(images.length, 4);
  let offset = dir.length;
  images.forEach(({ size, data }, i) => {
    const e = 6 + 16 * i;
    dir[e] = size >= 256 ? 0 : size;  // 0 means 256
    dir[e + 1] = size >= 256 ? 0 : size;
    dir.writeUInt16LE(1, e + 4);   // planes
    dir.writeUInt16LE(32, e + 6);  // bits per pixel
    dir.writeUInt32LE(data.length, e + 8);
    dir.writeUInt32LE(offset, e + 12);
    offset += data.length;
  });
  return Buffer.concat([dir, ...images.map((i) => i.data)]);
}

async function main() {
  const opts = parseArgs(process.argv.slice(2), { out: 'string', 'png-dir': 'string' }, USAGE);
  if (!opts.out) fail(`--out is required\nusage: ${USAGE}`);
  mkdirSync(dirname(opts.out), { recursive: true });
  writeFileSync(`${opts.out}.partial`, icon());
  renameSync(`${opts.out}.partial`, opts.out);
  if (opts['png-dir']) {
    mkdirSync(opts['png-dir'], { recursive: true });
    for (const size of SIZES)
      writeFileSync(join(opts['png-dir'], `icon-${size}.png`), encodePng(size, size, markPixels(size, { rounded: true })));
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runMain(main);
