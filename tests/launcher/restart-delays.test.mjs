// The supervisor's restart delays at their real lengths: 6, 12, 24, 48, 48 s on consecutive
// short runs of the bridge, and 3 s after a run of more than 60 s. About three and a half
// minutes, spent waiting.

import assert from 'node:assert/strict';
import { join } from 'node:path';
import { it } from 'node:test';
import { atomicWrite } from '../../app/bridge/files.mjs';
import { healthy, makeInstall, put, sleep, status, supervise, supervisorLines } from './lib.mjs';

// Follows the supervisor's log and notes when each message first appeared.
function follow(root) {
  const seen = [];
  let stop = false;
  const loop = (async () => {
    while (!stop) {
      const lines = await supervisorLines(root);
      for (const line of lines.slice(seen.length)) seen.push({ line, at: Date.now() });
      await sleep(25);
    }
  })();
  return { seen, end: async () => { stop = true; await loop; } };
}

// The pause between each "print bridge stopped" and the next "print bridge started".
function pauses(seen) {
  const out = [];
  for (let i = 0; i + 1 < seen.length; i++) {
    if (seen[i].line.startsWith('print bridge stopped:') && seen[i + 1].line.startsWith('print bridge started')) {
      out.push(seen[i + 1].at - seen[i].at);
    }
  }
  return out;
}

it('restart delays double on short runs and reset after a long one', { timeout: 400000 }, async (t) => {
  const install = await makeInstall(t);
  await put(install.root, 'data/bridge.config.json', '{ damaged'); // the bridge ends at once, status 1
  const log = follow(install.root);
  t.after(log.end);
  supervise(t, install.root);

  const expected = [6000, 12000, 24000, 48000, 48000];
  const tolerance = 1500; // polling the log and a loaded machine; a wrong delay is off by seconds
  const failures = () => log.seen.filter((s) => s.line === 'print bridge stopped: exit status 1').length;
  while (failures() < expected.length) await sleep(100);
  // During the fifth wait the settings are mended, so the sixth start stays up.
  await atomicWrite(join(install.root, 'data', 'bridge.config.json'), '{ "width": 48 }\n');
  while (pauses(log.seen).length < expected.length) await sleep(100);
  const measured = pauses(log.seen);
  for (const [i, want] of expected.entries()) {
    assert.ok(Math.abs(measured[i] - want) < tolerance, `wait ${i + 1}: ${measured[i]} ms, expected ${want} ms`);
  }
  assert.equal(failures(), 5);

  assert.ok(await healthy(install.port));
  await sleep(62000); // a run of more than 60 s
  process.kill((await status(install.root)).bridgePid, 'SIGKILL');
  while (pauses(log.seen).length < expected.length + 1) await sleep(100);
  const last = pauses(log.seen).at(-1);
  assert.ok(Math.abs(last - 3000) < tolerance, `after a long run: ${last} ms, expected 3000 ms`);
  assert.equal(log.seen.at(-2).line, 'print bridge stopped: exit status 137');
});
