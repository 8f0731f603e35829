#!/usr/bin/env node
// Draws the product icon of both Windows programs and writes it as a Windows icon file:
//
//   node tools/make-icon.mjs --out FILE.ico [--png-dir DIR]
//
// The mark: three white bars rising on a ledge, on a green rounded square. It is drawn from
// its shapes at each size (16, 24, 32, 48 and 256 pixels, 4 x 4 samples a pixel), so small
// sizes stay sharp instead of being scaled down from a large picture. The small sizes are
// 32-bit bitmaps with their alpha channel (what every Windows reads), the 256-pixel one a PNG
// (what Windows expects at that size). --png-dir also writes each size as a PNG, for a look.
// The same input always gives the same bytes.

import { mkdirSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';
import { fail, parseArgs, runMain } from './cli.mjs';

const USAGE = 'node tools/make-icon.mjs --out FILE.ico [--png-dir DIR]';
export const SIZES = [16, 24, 32, 48, 256];

const GREEN_TOP = [0x17, 0x9c, 0x72];
const GREEN_BOTTOM = [0x0a, 0x5f, 0x45];
const WHITE = [0xff, 0xff, 0xff];

// Shapes in unit coordinates (0..1, y downwards).
function inRoundedSquare(x, y) {
  const lo = 0.03, hi = 0.97, r = 0.2;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  const cx = Math.min(Math.max(x, lo + r), hi - r);
  const cy = Math.min(Math.max(y, lo + r), hi - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

const BARS = [
  [0.22, 0.35, 0.56],
  [0.435, 0.565, 0.41],
  [0.65, 0.78, 0.24],
];
function inMark(x, y) {
  if (y >= 0.77 && y <= 0.84 && x >= 0.16 && x <= 0.84) return true;  // the ledge
  return BARS.some(([left, right, top]) => x >= left && x <= right && y >= top && y <= 0.74);
}

// pixels(size) -> RGBA rows, top row first, straight (not premultiplied) alpha.
export function pixels(size) {
  const out = Buffer.alloc(size * size * 4);
  const n = 4;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let cover = 0, white = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const x = (px + (sx + 0.5) / n) / size, y = (py + (sy + 0.5) / n) / size;
          if (!inRoundedSquare(x, y)) continue;
          cover++;
          if (inMark(x, y)) white++;
        }
      }
      const t = (py + 0.5) / size;
      const green = GREEN_TOP.map((c, i) => c + (GREEN_BOTTOM[i] - c) * t);
      const w = cover ? white / cover : 0;
      const rgb = green.map((c, i) => Math.round(c + (WHITE[i] - c) * w));
      const at = (py * size + px) * 4;
      out[at] = rgb[0];
      out[at + 1] = rgb[1];
      out[at + 2] = rgb[2];
      out[at + 3] = Math.round((255 * cover) / (n * n));
    }
  }
  return out;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export function png(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8;  // bits per channel
  ihdr[9] = 6;  // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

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
    const rgba = pixels(size);
    return { size, data: size >= 256 ? png(size, rgba) : bitmap(size, rgba) };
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
    for (const size of SIZES) writeFileSync(join(opts['png-dir'], `icon-${size}.png`), png(size, pixels(size)));
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runMain(main);
