// Draws the till's app icons (192 and 512 pixels) as PNG files, from the product's mark
// (tools/product-mark.mjs, the same shapes as app/assets/logo.svg), so the icons can be made
// again anywhere and come out identical.
//
//   node tests/till/tools/make-icons.mjs [output folder]   (default: app/assets)

import { writeFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { encodePng, markPixels } from "../../../tools/product-mark.mjs";

export function drawIcon(size) {
  return encodePng(size, size, markPixels(size));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), "../../../app/assets");
  for (const size of [192, 512]) writeFileSync(join(out, `icon-${size}.png`), drawIcon(size));
}
