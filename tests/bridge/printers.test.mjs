// Printing through the real bridge to stand-in printers that stall, keep their side of the
// connection open, recover and fail: each job reaches the printer once, and no printer holds up
// the till's files, the health answer or the other printer.

import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { drawerPulseBytes, receiptBytes } from '../../app/bridge/escpos.mjs';
import { fifoPrinter, tcpPrinter } from '../lib/printers.mjs';
import { api, freePort, makeRelease, request, sleep, startBridge, tempDir, waitFor } from './helpers.mjs';

const layout = (text) => ({ lines: [{ type: 'text', text }] });
const print = (bridge, target, id, text = id) => api(bridge.port, 'POST', '/api/print', { target, id, layout: layout(text) });

// An install root with a release whose printers are the given connections; the bridge runs on it
// as the supervisor would start it.
async function printingBridge(t, { receipt, kitchen, root, port }) {
  root = root ?? (await tempDir(t));
  const release = join(root, 'releases', 'r1');
  await makeRelease(release, { 'bridge/bridge.config.json': JSON.stringify({ receipt, kitchen }) });
  const start = () => startBridge(t, release, { args: [], port, env: { BL_EPOS_ROOT: root, BL_EPOS_RELEASE: 'r1' } });
  const bridge = await start();
  port = bridge.port;
  return { root, release, bridge, start };
}

// The print-writer processes running for target (from /proc).
async function writersFor(target) {
  let n = 0;
  for (const pid of await readdir('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    const cmdline = await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '');
    if (cmdline.includes('print-writer.mjs') && cmdline.includes(target)) n += 1;
  }
  return n;
}

const tcp = (printer) => ({ type: 'tcp', host: '127.0.0.1', port: printer.port });
const texts = (jobs) => jobs.map((b) => b.toString('latin1').match(/job-[\w-]+/)?.[0] ?? '(drawer)');

describe('each job reaches the printer once', () => {
  it('counts a job as delivered to a printer that keeps its side of the connection open', async (t) => {
    const printer = await tcpPrinter(t, { mode: 'half-open' });
    const { bridge } = await printingBridge(t, { receipt: tcp(printer), kitchen: tcp(printer) });
    const first = await print(bridge, 'receipt', 'job-half-open-1');
    assert.equal(first.status, 200, first.text);
    assert.deepEqual([first.data.ok, first.data.repeat], [true, false]);
    const drawer = await api(bridge.port, 'POST', '/api/drawer', { id: 'job-drawer-0001' });
    assert.equal(drawer.data.ok, true, drawer.text);
    const again = await print(bridge, 'receipt', 'job-half-open-1');
    assert.deepEqual([again.status, again.data.repeat], [200, true]);
    assert.ok(await waitFor(() => printer.jobs().length >= 2));
    await sleep(300);
    assert.deepEqual(printer.jobs(), [receiptBytes(layout('job-half-open-1'), { drawerKick: true }), drawerPulseBytes()]);
    assert.equal((await api(bridge.port, 'GET', '/api/health')).data.printed, 2);
  });

  it('does not print a job again after the bridge was killed right after printing it', async (t) => {
    const printer = await tcpPrinter(t);
    const port = await freePort();
    const till = await printingBridge(t, { receipt: tcp(printer), kitchen: tcp(printer), port });
    assert.equal((await print(till.bridge, 'kitchen', 'job-restart-01')).data.ok, true);
    await till.bridge.stop('SIGKILL');
    const again = await till.start();
    const repeat = await print(again, 'kitchen', 'job-restart-01');
    assert.deepEqual([repeat.status, repeat.data.repeat], [200, true], repeat.text);
    assert.equal((await print(again, 'kitchen', 'job-restart-02')).data.repeat, false);
    await sleep(200);
    assert.deepEqual(texts(printer.jobs()), ['job-restart-01', 'job-restart-02']);
    const kept = JSON.parse(await readFile(join(till.root, 'data', 'run', 'printed-jobs.json'), 'utf8'));
    assert.deepEqual(kept.jobs.map(([id]) => id), ['job-restart-01', 'job-restart-02']);
  });

  it('tries a job again that a printer refused, and prints it once it is back', async (t) => {
    const printer = await tcpPrinter(t, { mode: 'off' });
    const { bridge } = await printingBridge(t, { receipt: tcp(printer), kitchen: tcp(printer) });
    const refused = await print(bridge, 'receipt', 'job-comes-back');
    assert.equal(refused.status, 502);
    assert.equal(refused.data.error, 'The receipt printer cannot be reached. Check that it is switched on and connected.');
    await printer.set('prints');
    assert.equal((await print(bridge, 'receipt', 'job-comes-back')).data.repeat, false);
    assert.equal((await print(bridge, 'receipt', 'job-comes-back')).data.repeat, true);
    await sleep(200);
    assert.deepEqual(texts(printer.jobs()), ['job-comes-back']);
  });

  it('refuses a job id that is not one the till makes', async (t) => {
    const printer = await tcpPrinter(t);
    const { bridge } = await printingBridge(t, { receipt: tcp(printer), kitchen: tcp(printer) });
    for (const id of ['', 'short', 'x'.repeat(81), 'job/../../1', 42]) {
      const res = await print(bridge, 'receipt', id, 'bad id');
      assert.equal(res.status, 400, JSON.stringify(id));
    }
    assert.deepEqual(printer.jobs(), []);
  });
});

describe('a printer that does not take its bytes holds up nothing else', () => {
  it('serves files, health and the other printer meanwhile, with one writer at the stalled printer', async (t) => {
    const receipts = await tcpPrinter(t);
    const dir = await tempDir(t);
    const kitchen = fifoPrinter(t, dir);
    const { bridge, release } = await printingBridge(t, { receipt: tcp(receipts), kitchen: { type: 'file', path: kitchen.path } });

    const stalled = print(bridge, 'kitchen', 'job-stalled-1');
    const behind = ['job-stalled-2', 'job-stalled-3', 'job-stalled-4'].map((id) => print(bridge, 'kitchen', id));
    await sleep(500);
    const writers = [];
    const files = ['css/fixture.css', 'js/fixture.js', 'assets/fixture.bin', 'index.html', 'config.js'];
    for (let round = 0; round < 10; round++) {
      writers.push(await writersFor(kitchen.path));
      const answers = await Promise.all([
        request(bridge.port, { path: '/api/health', timeoutMs: 3000 }),
        ...files.map((f) => request(bridge.port, { path: `/${f}`, timeoutMs: 3000 })),
      ]);
      assert.equal(answers[0].data.ok, true);
      for (const [i, f] of files.entries()) assert.ok(answers[i + 1].body.equals(await readFile(join(release, f))), f);
    }
    assert.ok(Math.max(...writers) === 1, `one writer at a time at the stalled printer (seen ${writers})`);
    const receipt = await print(bridge, 'receipt', 'job-receipt-01');
    assert.equal(receipt.data.ok, true, 'the receipt printer is not held up by the kitchen printer');

    const joined = print(bridge, 'kitchen', 'job-stalled-1');
    kitchen.read();
    assert.deepEqual([(await stalled).status, (await stalled).data.repeat], [200, false]);
    assert.deepEqual([(await joined).status, (await joined).data.repeat], [200, true]);
    for (const b of behind) assert.equal((await b).status, 200);
    await sleep(200);
    assert.deepEqual(texts(kitchen.jobs()), ['job-stalled-1', 'job-stalled-2', 'job-stalled-3', 'job-stalled-4'],
      'every kitchen job once, in the order sent');
    assert.deepEqual(texts(receipts.jobs()), ['job-receipt-01']);
  });

  it('gives up on a printer that stays stalled past its time limit, and prints the job once when asked again', async (t) => {
    const dir = await tempDir(t);
    const kitchen = fifoPrinter(t, dir);
    const receipts = await tcpPrinter(t);
    const { bridge } = await printingBridge(t, { receipt: tcp(receipts), kitchen: { type: 'file', path: kitchen.path } });
    const first = await print(bridge, 'kitchen', 'job-long-stall');
    assert.equal(first.status, 503, first.text);
    assert.equal(first.data.error, 'The kitchen printer has not taken this print yet.');
    assert.ok(await waitFor(async () => (await writersFor(kitchen.path)) === 0, { timeoutMs: 10000 }), 'the writer is ended at its time limit');
    assert.match(bridge.stdout(), /kitchen job job-long-stall of \d+ bytes not printed \(file .*\): .*not opened within 15000 ms/);
    const health = (await api(bridge.port, 'GET', '/api/health')).data;
    assert.equal(health.lastError, 'The kitchen printer cannot be reached. Check that it is switched on and connected.');
    const retry = print(bridge, 'kitchen', 'job-long-stall');
    await sleep(300);
    kitchen.read();
    assert.deepEqual([(await retry).status, (await retry).data.repeat], [200, false]);
    await sleep(200);
    assert.deepEqual(texts(kitchen.jobs()), ['job-long-stall']);
  });
});
