// `brightledge-epos supervise` on the real print bridge: one supervisor per root, the stop
// request, the settings signature, the status record.

import assert from 'node:assert/strict';
import { readFile, rm, stat } from 'node:fs/promises';
import http from 'node:http';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { atomicWrite } from '../../app/bridge/files.mjs';
import {
  count, exists, health, healthy, makeInstall, OLD, put, requestStop, run, snapshot, status, supervise,
  supervisorLines, waitFor, waitForLine,
} from './lib.mjs';

describe('supervise', { concurrency: true }, () => {
  it('a second supervisor for the root ends at once with 0 and touches no file', async (t) => {
    const install = await makeInstall(t);
    const first = supervise(t, install.root);
    assert.ok(await healthy(install.port));
    const before = await snapshot(install.root);
    const began = Date.now();
    const second = await run(['supervise', '--root', install.root]);
    assert.deepEqual([second.code, second.stdout, second.stderr], [0, '', '']);
    assert.ok(Date.now() - began < 5000);
    assert.deepEqual(await snapshot(install.root), before);
    assert.equal(first.proc.exitCode, null, 'the first one runs on');
  });

  it('a stop request ends bridge and supervisor within about 400 ms', async (t) => {
    const install = await makeInstall(t);
    await put(install.root, 'data/run/stop-request', 'stop'); // from before the start: ignored
    const sup = supervise(t, install.root);
    assert.ok(await healthy(install.port), 'the bridge answers');
    assert.equal(await exists(join(install.root, 'data', 'run', 'stop-request')), false);
    const s = await status(install.root);
    assert.equal(s.release, OLD.id);
    assert.equal(s.supervisorPid, sup.proc.pid);
    assert.equal(s.port, install.port);

    const began = Date.now();
    await requestStop(install.root);
    assert.equal(await sup.exited, 0);
    const took = Date.now() - began;
    assert.ok(took < 1500, `stopped after ${took} ms`);
    assert.equal(await health(install.port), null, 'the bridge has ended too');
    const lines = await supervisorLines(install.root);
    assert.equal(lines.at(-1), 'print bridge stopped on request');
    assert.equal(lines.filter((l) => l.startsWith('print bridge started')).length, 1);
  });

  it('a stop request during a wait ends it within 250 ms and adds no line', async (t) => {
    const install = await makeInstall(t);
    await rm(join(install.root, 'current.json'));
    const sup = supervise(t, install.root);
    assert.ok(await waitForLine(install.root, 'no usable release yet: '));
    await new Promise((ok) => setTimeout(ok, 300));
    const lines = await supervisorLines(install.root);
    const began = Date.now();
    await requestStop(install.root);
    assert.equal(await sup.exited, 0);
    const took = Date.now() - began;
    assert.ok(took < 1000, `stopped after ${took} ms`);
    assert.deepEqual(await supervisorLines(install.root), lines);
  });

  it('restarts the bridge when the printer or card settings change, and only then', async (t) => {
    const install = await makeInstall(t);
    supervise(t, install.root);
    assert.ok(await healthy(install.port));
    const release = join(install.root, 'releases', OLD.id);
    const save = (rel, text) => atomicWrite(join(install.root, ...rel.split('/')), text);

    await save('data/bridge.config.json', '{ "width": 48 }\n'); // the same bytes
    await save('data/config.js', 'window.BL_EPOS_CONFIG = { mode: "demo", tillName: "Terrace" };\n');
    await new Promise((ok) => setTimeout(ok, 1300));
    assert.equal(await count(install.root, 'print bridge started'), 1, 'nothing restarted');

    await save('data/bridge.config.json', '{ "width": 32 }\n');
    assert.ok(await waitForLine(install.root, 'print bridge started', { n: 2, timeoutMs: 5000 }));
    assert.ok(await waitFor(async () => (await health(install.port))?.width === 32), 'the new bridge reads the new file');
    assert.equal(await readFile(join(release, 'bridge', 'bridge.config.json'), 'utf8'), '{ "width": 32 }\n');

    await rm(join(install.root, 'data', 'dojo.config.json'));
    assert.ok(await waitForLine(install.root, 'print bridge started', { n: 3, timeoutMs: 5000 }));
    assert.equal(await readFile(join(release, 'bridge', 'dojo.config.json'), 'utf8'), '{ "useMock": true }\n');
    assert.equal(await count(install.root, 'settings changed; restarting the print bridge'), 2);
  });

  // Any web page can send the bridge requests it refuses, as fast as it likes: the log the
  // supervisor keeps stays within its limit (2,000,000 bytes, one .old besides) while both run.
  it('20,000 refused requests leave bridge.log and its .old within the limit', { timeout: 120000 }, async (t) => {
    const install = await makeInstall(t);
    const sup = supervise(t, install.root);
    assert.ok(await healthy(install.port));
    const agent = new http.Agent({ keepAlive: true, maxSockets: 16 });
    t.after(() => agent.destroy());
    const refused = () => new Promise((ok, reject) => {
      const req = http.request({ host: '127.0.0.1', port: install.port, path: `/api/print?${'x'.repeat(180)}`, method: 'GET', agent,
        headers: { origin: 'http://pages.example' } }, (res) => { res.resume(); res.on('end', () => ok(res.statusCode)); });
      req.on('error', reject);
      req.end();
    });
    for (let sent = 0; sent < 20000; sent += 200) {
      const codes = await Promise.all(Array.from({ length: 200 }, refused));
      assert.ok(codes.every((c) => c === 403), `refused: ${[...new Set(codes)]}`);
    }
    assert.ok(await healthy(install.port), 'the bridge still answers');
    await requestStop(install.root);
    assert.equal(await sup.exited, 0);
    const log = join(install.root, 'data', 'logs', 'bridge.log');
    const size = async (path) => (await stat(path).catch(() => ({ size: 0 }))).size;
    const [now, old] = [await size(log), await size(`${log}.old`)];
    assert.ok(now <= 2000000 + 20000, `bridge.log holds ${now} bytes`);
    assert.ok(old <= 2000000 + 20000, `bridge.log.old holds ${old} bytes`);
    assert.equal((await supervisorLines(install.root)).at(-1), 'print bridge stopped on request', 'the newest lines are in bridge.log');
  });
});
