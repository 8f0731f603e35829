// Reads ESC/POS printer bytes back into text rows, so tests can check what a receipt
// says and that the till's on-screen preview matches the paper. Only the commands the
// print bridge uses are understood; anything else fails loudly instead of being skipped.

import { encodeText } from "../../app/bridge/escpos.mjs";

const ESC = 0x1b;
const GS = 0x1d;
const LF = 0x0a;
// Code page 858 characters the till prints besides ASCII, read back through the
// bridge's own encoder so the table cannot drift from it; a no-break blank reads as a blank.
const HIGH = new Map([..."£€·éèàçüöäñ\u00a0"].map((ch) => [encodeText(ch)[0], ch === "\u00a0" ? " " : ch]));

/**
 * Rows of text as the printer lays them out on paper of width characters: the
 * printer itself centres or right-aligns a row (ESC a), so that is applied here.
 */
export function escposRows(bytes, width = 48) {
  const rows = [];
  let cur = "";
  let drawer = false;
  let cut = false;
  let align = 0;
  let wide = false;
  const place = (text) => {
    const cols = wide ? Math.floor(width / 2) : width;
    const pad = Math.max(0, cols - [...text].length);
    if (align === 1) return " ".repeat(Math.floor(pad / 2)) + text;
    if (align === 2) return " ".repeat(pad) + text;
    return text;
  };
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b === ESC) {
      const c = bytes[++i];
      if (c === 0x40) continue; // initialise
      if (c === 0x64) { for (let n = bytes[++i]; n > 0; n--) rows.push(""); continue; } // feed n lines
      if (c === 0x70) { drawer = true; i += 3; continue; } // drawer pulse
      if (c === 0x61) { align = bytes[++i]; continue; } // alignment
      if ([0x74, 0x45, 0x2d].includes(c)) { i += 1; continue; } // code page, bold, underline
      throw new Error(`unknown ESC command 0x${c.toString(16)} at ${i}`);
    }
    if (b === GS) {
      const c = bytes[++i];
      if (c === 0x21) { wide = (bytes[++i] & 0xf0) !== 0; continue; } // character size
      if (c === 0x56) { cut = true; i += 1; continue; } // cut
      throw new Error(`unknown GS command 0x${c.toString(16)} at ${i}`);
    }
    if (b === LF) { rows.push(place(cur)); cur = ""; continue; }
    cur += b < 0x80 ? String.fromCharCode(b) : HIGH.get(b) ?? "?";
  }
  if (cur) rows.push(place(cur));
  return { rows, drawer, cut };
}

/** The text of a slip with trailing blanks and the paper feed before the cut dropped. */
export function escposText(bytes, width = 48) {
  const { rows } = escposRows(bytes, width);
  const trimmed = rows.map((r) => r.trimEnd());
  while (trimmed.length && trimmed[trimmed.length - 1] === "") trimmed.pop();
  return trimmed.join("\n");
}
