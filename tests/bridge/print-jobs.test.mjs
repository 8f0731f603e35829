import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { JobLedger } from '../../app/bridge/job-ledger.mjs';
import { LineBusy, PrinterLine } from '../../app/bridge/printer-line.mjs';
import { sleep, tempDir } from './helpers.mjs';

const ID = (n) => `job-${String(n).padStart(8, '0')}`;

// A delivery that the test finishes by hand: deliver() counts calls and gives the promise.
function gate() {
  const g = { calls: 0 };
  g.deliver = () => {
    g.calls += 1;
    return new Promise((ok, fail) => { g.finish = () => ok({ bytes: 42 }); g.fail = (err) => fail(err); });
  };
  return g;
}

describe('the ledger of printed jobs', () => {
  it('prints an id once and answers a repeat with the first outcome', async (t) => {
    const ledger = new JobLedger({ file: join(await tempDir(t), 'printed-jobs.json') });
    const g = gate();
    const first = ledger.submit(ID(1), 'receipt', g.deliver);
    g.finish();
    assert.deepEqual({ ...(await first), at: 0 }, { at: 0, target: 'receipt', bytes: 42, repeat: false });
    const again = await ledger.submit(ID(1), 'receipt', g.deliver);
    assert.equal(again.repeat, true);
    assert.equal(again.at, (await first).at);
    assert.equal(g.calls, 1);
  });

  it('lets a repeat that comes while the job is still printing join it', async (t) => {
    const ledger = new JobLedger({ file: join(await tempDir(t), 'printed-jobs.json') });
    const g = gate();
    const first = ledger.submit(ID(2), 'kitchen', g.deliver);
    const joined = ledger.submit(ID(2), 'kitchen', g.deliver);
    await sleep(5);
    g.finish();
    assert.equal((await first).repeat, false);
    assert.equal((await joined).repeat, true);
    assert.equal(g.calls, 1, 'the printer got the job once');
  });

  it('tries a job again after an attempt that failed, and the joined repeat hears the failure', async (t) => {
    const ledger = new JobLedger({ file: join(await tempDir(t), 'printed-jobs.json') });
    const g = gate();
    const first = ledger.submit(ID(3), 'receipt', g.deliver);
    const joined = ledger.submit(ID(3), 'receipt', g.deliver);
    g.fail(new Error('printer off'));
    await assert.rejects(first, /printer off/);
    await assert.rejects(joined, /printer off/);
    const retry = ledger.submit(ID(3), 'receipt', g.deliver);
    g.finish();
    assert.equal((await retry).repeat, false);
    assert.equal(g.calls, 2);
  });

  it('remembers printed ids in its file, across a new ledger on the same file', async (t) => {
    const file = join(await tempDir(t), 'run', 'printed-jobs.json');
    const before = new JobLedger({ file });
    const g = gate();
    const done = before.submit(ID(4), 'receipt', g.deliver);
    g.finish();
    await done;
    const after = new JobLedger({ file });
    await after.load();
    assert.equal((await after.submit(ID(4), 'receipt', g.deliver)).repeat, true);
    assert.equal(g.calls, 1);
    assert.deepEqual(JSON.parse(await readFile(file, 'utf8')).jobs.map(([id, , target, bytes]) => [id, target, bytes]),
      [[ID(4), 'receipt', 42]]);
  });

  it('keeps only the newest ids, and only for the time it is told', async (t) => {
    const file = join(await tempDir(t), 'printed-jobs.json');
    let now = 1_000_000;
    const ledger = new JobLedger({ file, keep: 3, keepMs: 60_000, now: () => now });
    for (let n = 1; n <= 5; n++) {
      now += 1000;
      await ledger.submit(ID(n), 'receipt', async () => ({ bytes: n }));
    }
    const kept = JSON.parse(await readFile(file, 'utf8')).jobs.map(([id]) => id);
    assert.deepEqual(kept, [ID(3), ID(4), ID(5)]);
    now += 61_000;
    await ledger.submit(ID(6), 'receipt', async () => ({ bytes: 6 }));
    assert.deepEqual(JSON.parse(await readFile(file, 'utf8')).jobs.map(([id]) => id), [ID(6)]);
  });

  it('starts without a damaged file, saying so in the log', async (t) => {
    const file = join(await tempDir(t), 'printed-jobs.json');
    await writeFile(file, '{"jobs": [["job-00000001", 5');
    const lines = [];
    const ledger = new JobLedger({ file, log: (l) => lines.push(l) });
    await ledger.load();
    assert.equal(ledger.done.size, 0);
    assert.match(lines.join('\n'), /is damaged/);
  });
});

describe('a printer line', () => {
  // A job that takes ms and records when it ran.
  const timed = (log, name, ms) => () => {
    log.push(`start ${name}`);
    const outcome = sleep(ms).then(() => { log.push(`end ${name}`); return name; });
    return { outcome, settled: outcome.then(() => {}) };
  };

  it('runs one job at a time in the order they came, 100 at once', async () => {
    const line = new PrinterLine({ maxWaiting: 200 });
    const log = [];
    const names = Array.from({ length: 100 }, (_, i) => `#${i}`);
    const results = await Promise.all(names.map((n) => line.run(timed(log, n, Math.random() * 3))));
    assert.deepEqual(results, names);
    assert.deepEqual(log, names.flatMap((n) => [`start ${n}`, `end ${n}`]), 'no job starts before the one before it ended');
  });

  it('waits for a job to let go of the printer before the next starts, even after its outcome', async () => {
    const line = new PrinterLine();
    const log = [];
    let release;
    const first = line.run(() => ({ outcome: Promise.resolve('a'), settled: new Promise((ok) => { release = ok; }) }));
    const second = line.run(timed(log, 'b', 1));
    assert.equal(await first, 'a');
    await sleep(20);
    assert.deepEqual(log, [], 'the writer of the first job is still running');
    release();
    assert.equal(await second, 'b');
  });

  it('turns a job away when it would wait too long or behind too many', async () => {
    const line = new PrinterLine({ waitMs: 50, maxWaiting: 2 });
    const stuck = line.run(() => ({ outcome: new Promise(() => {}), settled: new Promise(() => {}) }));
    const waiting = [line.run(timed([], 'x', 1)), line.run(timed([], 'y', 1))];
    await assert.rejects(line.run(timed([], 'z', 1)), LineBusy, 'a third one waiting is one too many');
    for (const w of waiting) await assert.rejects(w, LineBusy);
    void stuck;
  });
});
