import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import net from 'node:net';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { drawerPulseBytes, encodeText, LayoutError, receiptBytes } from '../../app/bridge/escpos.mjs';
import { api, freePort, makeRelease, startBridge, tempDir } from './helpers.mjs';

const ESC = 0x1b;
const GS = 0x1d;
const INIT = [ESC, 0x40, ESC, 0x74, 19];
const CUT = [ESC, 0x64, 4, GS, 0x56, 1];
const PULSE = [ESC, 0x70, 0x00, 0x19, 0xfa];
const RESET = [ESC, 0x45, 0, ESC, 0x2d, 0, GS, 0x21, 0, ESC, 0x61, 0];
const style = ({ align = 0, bold = 0, underline = 0, size = 0 } = {}) => [ESC, 0x61, align, ESC, 0x45, bold, ESC, 0x2d, underline, GS, 0x21, size];
const ascii = (s) => [...Buffer.from(s, 'latin1')];

describe('ESC/POS bytes of a receipt layout', () => {
  const cases = [
    ['a plain line', { lines: [{ type: 'text', text: 'Hello' }] },
      [...INIT, ...style(), ...ascii('Hello'), 0x0a, ...RESET, ...CUT]],
    ['bold, centred, large text', { lines: [{ type: 'text', text: 'Crown', align: 'center', bold: true, size: 'large' }] },
      [...INIT, ...style({ align: 1, bold: 1, size: 0x11 }), ...ascii('Crown'), 0x0a, ...RESET, ...CUT]],
    ['a pair filling the width', { width: 16, lines: [{ type: 'pair', left: 'Pint', right: '£4.50' }] },
      [...INIT, ...style(), ...ascii('Pint'), ...ascii(' '.repeat(7)), 0x9c, ...ascii('4.50'), 0x0a, ...RESET, ...CUT]],
    ['a rule and a feed, no cut', { width: 16, cut: false, lines: [{ type: 'rule', char: '=' }, { type: 'feed', lines: 2 }] },
      [...INIT, ...style(), ...ascii('='.repeat(16)), 0x0a, ...RESET, ESC, 0x64, 2]],
    ['a drawer pulse after the receipt', { lines: [], openDrawer: true }, [...INIT, ...CUT, ...PULSE]],
  ];
  for (const [name, layout, bytes] of cases) {
    it(`prints ${name}`, () => assert.deepEqual([...receiptBytes(layout, { width: 48, drawerKick: true })], bytes));
  }

  it('leaves the drawer shut when the pulse is switched off', () => {
    assert.deepEqual([...receiptBytes({ lines: [], openDrawer: true }, { drawerKick: false })], [...INIT, ...CUT]);
  });

  it('wraps long text at word boundaries and halves the width of wide text', () => {
    const text = receiptBytes({ width: 16, cut: false, lines: [{ type: 'text', text: 'one two three four five' }] }).toString('latin1');
    assert.ok(text.includes('one two three\nfour five\n'));
    const wide = receiptBytes({ width: 16, cut: false, lines: [{ type: 'text', text: 'abcdefghijk', size: 'wide' }] }).toString('latin1');
    assert.ok(wide.includes('abcdefgh\nijk\n'));
  });

  it('puts the right-hand text on its own line when both do not fit', () => {
    const text = receiptBytes({ width: 16, cut: false, lines: [{ type: 'pair', left: 'Chips and cheese', right: '3.00' }] }).toString('latin1');
    assert.ok(text.includes(`Chips and cheese\n${' '.repeat(12)}3.00\n`));
  });

  it('writes £, € and accents in code page 858 and replaces what it cannot print', () => {
    assert.deepEqual(encodeText('£€éñ“x”–✓'), [0x9c, 0xd5, 0x82, 0xa4, 0x22, 0x78, 0x22, 0x2d, 0x3f]);
  });

  // The blanks and minus signs that money formats of some languages use print as plain ones
  // (text lines wrap at any blank, so a no-break blank there becomes a plain one too).
  const codePages = [
    [858, 19, '€1,50 £2 ß', [0xd5, 0x31, 0x2c, 0x35, 0x30, 0x20, 0x9c, 0x32, 0x20, 0xe1]],
    [1252, 16, '€1,50 £2 ß', [0x80, 0x31, 0x2c, 0x35, 0x30, 0x20, 0xa3, 0x32, 0x20, 0xdf]],
    [1252, 16, '1\u202f234,50\u00a0€ \u22121', [0x31, 0x20, 0x32, 0x33, 0x34, 0x2c, 0x35, 0x30, 0x20, 0x80, 0x20, 0x2d, 0x31]],
  ];
  for (const [codePage, select, text, bytes] of codePages) {
    it(`selects code page ${codePage} and writes ${JSON.stringify(text)} in it`, () => {
      const printed = receiptBytes({ cut: false, lines: [{ type: 'text', text }] }, { codePage });
      assert.deepEqual([...printed.subarray(0, 5)], [ESC, 0x40, ESC, 0x74, select]);
      assert.deepEqual([...printed.subarray(5 + 12, 5 + 12 + bytes.length)], bytes);
    });
  }

  const refused = [
    ['no lines', {}],
    ['a line of unknown type', { lines: [{ type: 'barcode' }] }],
    ['a bad alignment', { lines: [{ type: 'text', text: 'x', align: 'middle' }] }],
    ['a bad size', { lines: [{ type: 'text', text: 'x', size: 'huge' }] }],
    ['a width out of range', { width: 500, lines: [] }],
    ['a feed of 50 lines', { lines: [{ type: 'feed', lines: 50 }] }],
    ['a right-hand text wider than the paper', { width: 16, lines: [{ type: 'pair', left: '', right: 'x'.repeat(17) }] }],
    ['a non-boolean bold', { lines: [{ type: 'text', text: 'x', bold: 'yes' }] }],
  ];
  for (const [name, layout] of refused) {
    it(`refuses ${name}`, () => assert.throws(() => receiptBytes(layout), LayoutError));
  }
});

describe('printing through the running bridge', () => {
  it('in test mode writes the ESC/POS bytes of each job into numbered files', async (t) => {
    const dir = await makeRelease(await tempDir(t));
    const bridge = await startBridge(t, dir, { port: await freePort() });
    const layout = { lines: [{ type: 'text', text: 'Table 4', bold: true }, { type: 'pair', left: '1 x Soup', right: '£5.00' }] };
    assert.equal((await api(bridge.port, 'POST', '/api/print', { target: 'receipt', layout })).data.ok, true);
    assert.equal((await api(bridge.port, 'POST', '/api/print', { target: 'kitchen', layout })).data.ok, true);
    assert.equal((await api(bridge.port, 'POST', '/api/drawer', {})).data.ok, true);
    const outDir = join(dir, 'bridge', 'test-output');
    assert.deepEqual((await readdir(outDir)).sort(), ['0001-receipt.bin', '0002-kitchen.bin', '0003-drawer.bin']);
    assert.deepEqual(await readFile(join(outDir, '0001-receipt.bin')), receiptBytes(layout, { width: 48, drawerKick: true }));
    assert.deepEqual(await readFile(join(outDir, '0003-drawer.bin')), drawerPulseBytes());
    const health = (await api(bridge.port, 'GET', '/api/health')).data;
    assert.equal(health.printed, 3);
    assert.equal(health.lastError, null);
  });

  it('reports a refused job as the last error until the next success', async (t) => {
    const dir = await makeRelease(await tempDir(t));
    const bridge = await startBridge(t, dir, { port: await freePort() });
    const bad = await api(bridge.port, 'POST', '/api/print', { target: 'receipt', layout: { lines: [{ type: 'qr' }] } });
    assert.equal(bad.status, 400);
    assert.equal(bad.data.ok, false);
    assert.equal(bad.data.error, 'The till sent a print that the printer cannot make, so it was not printed.');
    assert.match(bridge.stdout(), /line 1: type must be/, 'the reason is in the log');
    let health = (await api(bridge.port, 'GET', '/api/health')).data;
    assert.equal(health.lastError, bad.data.error);
    assert.equal(health.printed, 0);
    assert.equal((await api(bridge.port, 'POST', '/api/print', { target: 'till', layout: { lines: [] } })).status, 400);
    await api(bridge.port, 'POST', '/api/print', { target: 'receipt', layout: { lines: [] } });
    health = (await api(bridge.port, 'GET', '/api/health')).data;
    assert.equal(health.lastError, null);
    assert.equal(health.printed, 1);
  });

  it('refuses the drawer when BL_DRAWER_KICK switches it off', async (t) => {
    const dir = await makeRelease(await tempDir(t));
    const bridge = await startBridge(t, dir, { port: await freePort(), env: { BL_DRAWER_KICK: '0' } });
    const res = await api(bridge.port, 'POST', '/api/drawer', {});
    assert.equal(res.data.ok, false);
    assert.match(res.data.error, /switched off/);
  });

  it('sends the bytes to a network printer over TCP, and to a file printer', async (t) => {
    const received = [];
    const printer = net.createServer((socket) => {
      const chunks = [];
      socket.on('data', (c) => chunks.push(c));
      socket.on('end', () => received.push(Buffer.concat(chunks)));
    });
    await new Promise((ok) => printer.listen(0, '127.0.0.1', ok));
    t.after(() => printer.close());
    const dir = await makeRelease(await tempDir(t), {
      'bridge/bridge.config.json': JSON.stringify({
        receipt: { type: 'tcp', host: '127.0.0.1', port: printer.address().port },
        kitchen: { type: 'file', path: 'prints/kitchen.bin' },
      }),
    });
    const bridge = await startBridge(t, dir, { port: await freePort(), args: [] });
    const layout = { lines: [{ type: 'text', text: 'Hello' }] };
    assert.equal((await api(bridge.port, 'POST', '/api/print', { target: 'receipt', layout })).data.ok, true);
    assert.equal((await api(bridge.port, 'POST', '/api/print', { target: 'kitchen', layout })).data.ok, true);
    assert.equal((await api(bridge.port, 'POST', '/api/print', { target: 'kitchen', layout })).data.ok, true);
    const expected = receiptBytes(layout, { width: 48 });
    assert.deepEqual(received, [receiptBytes(layout, { width: 48, drawerKick: true })]);
    assert.deepEqual(await readFile(join(dir, 'bridge', 'prints', 'kitchen.bin')), Buffer.concat([expected, expected]));
    assert.equal((await api(bridge.port, 'GET', '/api/health')).data.test, false);
  });

  it('reports a network printer that does not answer', async (t) => {
    const closedPort = await freePort();
    const dir = await makeRelease(await tempDir(t), {
      'bridge/bridge.config.json': JSON.stringify({ receipt: { type: 'tcp', host: '127.0.0.1', port: closedPort } }),
    });
    const bridge = await startBridge(t, dir, { port: await freePort(), args: [] });
    const res = await api(bridge.port, 'POST', '/api/print', { target: 'receipt', layout: { lines: [] } });
    assert.equal(res.status, 502);
    assert.equal(res.data.error, 'The receipt printer cannot be reached. Check that it is switched on and connected.');
    assert.equal((await api(bridge.port, 'GET', '/api/health')).data.lastError, res.data.error);
    assert.match(bridge.stdout(), new RegExp(`receipt job of \\d+ bytes not printed \\(tcp 127\\.0\\.0\\.1:${closedPort}\\): .*ECONNREFUSED`),
      'the technical reason is in the log');
  });
});
