// The launcher's command table: version, unknown commands, how the install root is found, and
// open/start when the print bridge does not answer (the real 40 s wait).

import assert from 'node:assert/strict';
import { copyFile, mkdir, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { cleanup, exists, launch, LINUX_LAUNCHER, requestStop, run, supervisorPids, tempDir, waitFor, waitForLine } from './lib.mjs';

// A root whose bin folder holds a copy of the launcher, so that the default root (the folder
// above the program's own) is this root. Any supervisor left running for it is stopped at the end.
async function rootWithLauncher(t) {
  const root = await tempDir(t, 'bl-root-');
  await mkdir(join(root, 'bin'));
  const program = join(root, 'bin', 'brightledge-epos');
  await copyFile(LINUX_LAUNCHER, program);
  cleanup(t, () => stopSupervisors(root));
  return { root, program };
}

async function stopSupervisors(root) {
  if ((await supervisorPids(root)).length === 0) return;
  await requestStop(root);
  assert.ok(await waitFor(async () => (await supervisorPids(root)).length === 0, { timeoutMs: 5000 }), `supervisor of ${root} ended`);
}

// In these roots no release is installed, so a supervisor shows itself by its waiting lines.
const supervised = (root) => waitForLine(root, 'no usable release yet: ', { timeoutMs: 20000 });

describe('launcher commands', { concurrency: true }, () => {
  it('reports its own version exactly, whatever follows', async () => {
    for (const args of [['version'], ['version', '--root', '/nowhere', 'extra']]) {
      const r = await run(args);
      assert.deepEqual([r.code, r.stdout, r.stderr], [0, 'Brightledge EPOS 1.0.0\n', ''], args.join(' '));
    }
  });

  it('refuses unknown commands, letter case included, changing nothing', async (t) => {
    const { root, program } = await rootWithLauncher(t);
    for (const args of [['Open'], ['--root', root, 'open'], ['help', '--root', root], ['Supervise'], ['Uninstall', '--silent']]) {
      const r = await run(args, { program });
      assert.deepEqual([r.code, r.stdout, r.stderr], [2, '', 'unknown command\n'], args.join(' '));
    }
    assert.equal(await exists(join(root, 'data')), false);
  });

  it('takes the first --root and otherwise the folder above its own', async (t) => {
    const a = await tempDir(t, 'bl-root-a-');
    const b = await tempDir(t, 'bl-root-b-');
    const { root: home, program } = await rootWithLauncher(t);
    const cases = [
      [['supervise', '--root', a, '--root', b], a],
      [['supervise', 'extra', '--root', b], b],
      [['supervise', `--root=${a}`], home],
      [['supervise', '--root'], home],
    ];
    for (const [args, expected] of cases) {
      const p = launch(args, { program });
      assert.ok(await supervised(expected), `${args.join(' ')} supervises ${expected}`);
      for (const other of [a, b, home].filter((r) => r !== expected)) {
        assert.equal(await exists(join(other, 'data')), false, `${args.join(' ')} leaves ${other} alone`);
      }
      await requestStop(expected);
      assert.equal(await p.exited, 0);
      assert.equal(p.stdout() + p.stderr(), '');
      await rm(join(expected, 'data'), { recursive: true, force: true });
    }
  });

  for (const command of ['open', 'start', null]) {
    it(`${command ?? 'no command'}: "the print bridge is not answering" after 40 s, exit code 1`, async (t) => {
      const { root, program } = await rootWithLauncher(t);
      const began = Date.now();
      // No desktop session: the message goes to standard error only.
      const env = { DISPLAY: '', WAYLAND_DISPLAY: '', DBUS_SESSION_BUS_ADDRESS: '' };
      const p = launch(command ? [command] : [], { program, env });
      assert.ok(await supervised(root), 'open started the supervisor of its own root');
      assert.equal((await supervisorPids(root)).length, 1);
      const code = await p.exited;
      const took = Date.now() - began;
      assert.equal(code, 1);
      assert.equal(p.stderr(), 'Brightledge EPOS could not open: the print bridge is not answering\n');
      assert.equal(p.stdout(), '');
      assert.ok(took >= 40000 && took < 50000, `gave up after ${took} ms`);
      assert.equal((await supervisorPids(root)).length, 1, 'the supervisor runs on after open has ended');
    });
  }
});
