// Turns the till's receipt layout into ESC/POS printer bytes.
//
// The receipt layout is what the till page sends to POST /api/print as "layout". It is one JSON
// object:
//
//   {
//     "width": 48,            optional: characters per line; the printer settings' width otherwise
//     "lines": [ ... ],       the receipt, top to bottom (at most 2000 lines)
//     "cut": true,            optional, default true: feed the paper out and cut it at the end
//     "openDrawer": false     optional: pulse the cash drawer after printing (when drawerKick is on)
//   }
//
// Each line is an object with a "type":
//
//   {"type": "text", "text": "The Crown", "align": "left"|"center"|"right",
//    "bold": false, "underline": false, "size": "normal"|"wide"|"tall"|"large"}
//        Text, wrapped at word boundaries to the width. "wide" and "large" are double width, so half
//        as many characters fit; "tall" and "large" are double height.
//   {"type": "pair", "left": "2 x Pint", "right": "£9.00", "bold": false, "size": "normal"}
//        Left text and right-aligned text on one line (the left part wraps when both do not fit).
//   {"type": "rule", "char": "-"}
//        One full line of a single character ("-" when left out).
//   {"type": "feed", "lines": 1}
//        Blank lines (1 to 10).
//
// Text is printed in the printer's code page, chosen per printer with "codePage" in the printer
// settings and selected at the start of every job: 858 (the default: Western European with the
// euro sign, ESC t 19) or 1252 (Windows Western European, ESC t 16). Both have £ and €, each at its
// own byte. Curly quotes, dashes and the thin blanks of some money formats become their plain
// forms, and any other character a "?".
// A layout that breaks these rules is refused with a LayoutError naming the line: a receipt is never
// printed half-understood.

const ESC = 0x1b;
const GS = 0x1d;
const LF = 0x0a;

export class LayoutError extends Error {}

// Upper halves (0x80 to 0xFF) of the code pages, with the ESC t number that selects each; a
// blank in the 1252 table is a byte that page leaves unused.
const highHalf = (chars) => new Map([...chars].map((ch, i) => [ch, 0x80 + i]).filter(([ch]) => ch !== ' '));
export const CODE_PAGES = {
  858: {
    select: 19,
    high: highHalf('ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐' +
      '└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈ€ÍÎÏ┘┌█▄¦Ì▀ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0'),
  },
  1252: {
    select: 16,
    high: highHalf('€ ‚ƒ„…†‡ˆ‰Š‹Œ Ž  ‘’“”•–—˜™š›œ žŸ' +
      [...Array(96)].map((_, i) => String.fromCharCode(0xa0 + i)).join('')),
  },
};
export const DEFAULT_CODE_PAGE = 858;

const PLAIN = new Map([
  ['\u2018', "'"], ['\u2019', "'"], ['\u201C', '"'], ['\u201D', '"'],
  ['\u2013', '-'], ['\u2014', '-'], ['\u2212', '-'], ['\u2026', '...'], ['\t', ' '],
  ['\u202F', ' '], ['\u2009', ' '], ['\u2007', ' '],
]);

// encodeText gives the bytes of a string in a code page (no control characters pass through).
export function encodeText(text, codePage = DEFAULT_CODE_PAGE) {
  const high = CODE_PAGES[codePage].high;
  const out = [];
  for (const ch of String(text).normalize('NFC')) {
    const plain = PLAIN.get(ch);
    if (plain !== undefined) {
      for (const c of plain) out.push(c.charCodeAt(0));
      continue;
    }
    const code = ch.codePointAt(0);
    if (code >= 0x20 && code < 0x7f) out.push(code);
    else if (high.has(ch)) out.push(high.get(ch));
    else out.push(0x3f);
  }
  return out;
}

// Printed width of a string: one column per character after the plain-form replacements.
const columns = (text) => encodeText(text).length;

const SIZES = { normal: 0x00, wide: 0x10, tall: 0x01, large: 0x11 };
const ALIGN = { left: 0, center: 1, right: 2 };

function wrap(text, cols) {
  const words = String(text).split(/\s+/).filter((w) => w !== '');
  const lines = [];
  let line = '';
  for (let word of words) {
    while ([...word].length > cols) {
      if (line) { lines.push(line); line = ''; }
      lines.push([...word].slice(0, cols).join(''));
      word = [...word].slice(cols).join('');
    }
    if (!word) continue;
    if (!line) line = word;
    else if (columns(line) + 1 + columns(word) <= cols) line += ' ' + word;
    else { lines.push(line); line = word; }
  }
  if (line || lines.length === 0) lines.push(line);
  return lines;
}

function optionalText(line, key, index) {
  const v = line[key];
  if (v === undefined || v === null) return '';
  if (typeof v !== 'string' && typeof v !== 'number') throw new LayoutError(`line ${index + 1}: ${key} must be text`);
  return String(v);
}

function style(line, index) {
  const size = line.size === undefined ? 'normal' : line.size;
  if (!(size in SIZES)) throw new LayoutError(`line ${index + 1}: size must be normal, wide, tall or large`);
  for (const key of ['bold', 'underline']) {
    if (line[key] !== undefined && typeof line[key] !== 'boolean') {
      throw new LayoutError(`line ${index + 1}: ${key} must be true or false`);
    }
  }
  return { size, bold: line.bold === true, underline: line.underline === true };
}

function styled(bytes, { size, bold, underline }, align, rows, codePage) {
  bytes.push(ESC, 0x61, ALIGN[align], ESC, 0x45, bold ? 1 : 0, ESC, 0x2d, underline ? 1 : 0, GS, 0x21, SIZES[size]);
  for (const row of rows) bytes.push(...encodeText(row, codePage), LF);
  bytes.push(ESC, 0x45, 0, ESC, 0x2d, 0, GS, 0x21, 0, ESC, 0x61, 0);
}

// receiptBytes builds the printer bytes for a layout. width is the printer settings' default
// width; drawerKick says whether the drawer may be opened; codePage is the printer's.
export function receiptBytes(layout, { width = 48, drawerKick = false, codePage = DEFAULT_CODE_PAGE } = {}) {
  if (layout === null || typeof layout !== 'object' || Array.isArray(layout)) {
    throw new LayoutError('the receipt layout must be an object with "lines"');
  }
  const cols = layout.width === undefined ? width : layout.width;
  if (!Number.isInteger(cols) || cols < 16 || cols > 96) throw new LayoutError('width must be a whole number from 16 to 96');
  if (!Array.isArray(layout.lines)) throw new LayoutError('the receipt layout needs a "lines" list');
  if (layout.lines.length > 2000) throw new LayoutError('the receipt is too long (more than 2000 lines)');
  for (const key of ['cut', 'openDrawer']) {
    if (layout[key] !== undefined && typeof layout[key] !== 'boolean') throw new LayoutError(`${key} must be true or false`);
  }

  const bytes = [ESC, 0x40, ESC, 0x74, CODE_PAGES[codePage].select];
  layout.lines.forEach((line, index) => {
    if (line === null || typeof line !== 'object') throw new LayoutError(`line ${index + 1} must be an object`);
    switch (line.type) {
      case 'text': {
        const s = style(line, index);
        const align = line.align === undefined ? 'left' : line.align;
        if (!(align in ALIGN)) throw new LayoutError(`line ${index + 1}: align must be left, center or right`);
        const lineCols = s.size === 'wide' || s.size === 'large' ? Math.floor(cols / 2) : cols;
        styled(bytes, s, align, wrap(optionalText(line, 'text', index), lineCols), codePage);
        break;
      }
      case 'pair': {
        const s = style(line, index);
        const lineCols = s.size === 'wide' || s.size === 'large' ? Math.floor(cols / 2) : cols;
        const left = optionalText(line, 'left', index);
        const right = optionalText(line, 'right', index);
        const rightCols = columns(right);
        if (rightCols > lineCols) throw new LayoutError(`line ${index + 1}: the right-hand text is wider than the paper`);
        const rows = wrap(left, lineCols);
        const last = rows[rows.length - 1];
        if (columns(last) + 1 + rightCols <= lineCols || (last === '' && rightCols <= lineCols)) {
          rows[rows.length - 1] = last + ' '.repeat(lineCols - columns(last) - rightCols) + right;
        } else {
          rows.push(' '.repeat(lineCols - rightCols) + right);
        }
        styled(bytes, s, 'left', rows, codePage);
        break;
      }
      case 'rule': {
        const ch = line.char === undefined ? '-' : line.char;
        if (typeof ch !== 'string' || columns(ch) !== 1) throw new LayoutError(`line ${index + 1}: char must be one character`);
        styled(bytes, style({}, index), 'left', [ch.repeat(cols)], codePage);
        break;
      }
      case 'feed': {
        const n = line.lines === undefined ? 1 : line.lines;
        if (!Number.isInteger(n) || n < 1 || n > 10) throw new LayoutError(`line ${index + 1}: lines must be from 1 to 10`);
        bytes.push(ESC, 0x64, n);
        break;
      }
      default:
        throw new LayoutError(`line ${index + 1}: type must be text, pair, rule or feed`);
    }
  });
  if (layout.cut !== false) bytes.push(ESC, 0x64, 4, GS, 0x56, 1);
  if (layout.openDrawer === true && drawerKick) bytes.push(...DRAWER_PULSE);
  return Buffer.from(bytes);
}

// The cash drawer hangs on the receipt printer's drawer port: ESC p, pin 2, 50 ms on, 500 ms off.
const DRAWER_PULSE = [ESC, 0x70, 0x00, 0x19, 0xfa];

export function drawerPulseBytes() {
  return Buffer.from([ESC, 0x40, ...DRAWER_PULSE]);
}
