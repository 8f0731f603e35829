// The product's mark, drawn from the same shapes as app/assets/logo.svg: a low sun rising
// over a ledge, above two ledger lines, on a dark ground. The till's app icons
// (tests/till/tools/make-icons.mjs) and the Windows programs' icon (tools/make-icon.mjs) are
// drawn from here, with nothing but zlib, so they come out identical wherever they are made.

import { deflateSync } from 'node:zlib';

export const COLOURS = { ground: [0x16, 0x23, 0x3b], sun: [0xf5, 0xa5, 0x24], ledge: [0xff, 0xff, 0xff], line: [0x8f, 0xa3, 0xc7] };

// Shapes in units of the icon's side, painted in order; the sun is cut off at the ledge.
const bar = (x0, x1, y0, y1) => (x, y) => {
  const r = (y1 - y0) / 2;
  const cy = (y0 + y1) / 2;
  const cx = Math.min(Math.max(x, x0 + r), x1 - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
};
const SHAPES = [
  [COLOURS.sun, (x, y) => y <= 0.5 && (x - 0.5) ** 2 + (y - 0.5) ** 2 <= 0.24 ** 2],
  [COLOURS.ledge, bar(0.18, 0.82, 0.5, 0.56)],
  [COLOURS.line, bar(0.28, 0.72, 0.625, 0.665)],
  [COLOURS.line, bar(0.37, 0.63, 0.725, 0.765)],
];

// The ground's corners as the logo rounds them (rx 22 of 100).
const CORNER = 0.22;
function inRounded(x, y) {
  const cx = Math.min(Math.max(x, CORNER), 1 - CORNER);
  const cy = Math.min(Math.max(y, CORNER), 1 - CORNER);
  return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER * CORNER;
}

const SAMPLES = 4; // 4 x 4 samples per pixel smooth the edges

// The mark's pixels, RGBA rows top to bottom. Square (the app icons, which the system masks
// itself) or with the logo's rounded corners left transparent (the Windows icon).
export function markPixels(size, { rounded = false } = {}) {
  const px = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let pxX = 0; pxX < size; pxX++) {
      let rgb = [0, 0, 0];
      let covered = 0;
      for (let sy = 0; sy < SAMPLES; sy++) {
        for (let sx = 0; sx < SAMPLES; sx++) {
          const x = (pxX + (sx + 0.5) / SAMPLES) / size;
          const y = (py + (sy + 0.5) / SAMPLES) / size;
          if (rounded && !inRounded(x, y)) continue;
          let c = COLOURS.ground;
          for (const [colour, inside] of SHAPES) if (inside(x, y)) c = colour;
          rgb = rgb.map((v, i) => v + c[i]);
          covered++;
        }
      }
      const o = (py * size + pxX) * 4;
      // Colour averaged over the covered samples (straight alpha), alpha the covered share.
      for (let i = 0; i < 3; i++) px[o + i] = covered ? Math.round(rgb[i] / covered) : 0;
      px[o + 3] = Math.round((255 * covered) / (SAMPLES * SAMPLES));
    }
  }
  return px;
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
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

/** An 8-bit RGBA PNG of raw pixels (rows top to bottom). */
export function encodePng(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
