// `brightledge-epos open` with a running print bridge: the browser found on PATH gets exactly the
// kiosk command line with the till's profile, and browser.pid holds its number.

import assert from 'node:assert/strict';
import { chmod, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { exists, healthy, makeInstall, put, run, supervise, supervisorPids, tempDir, waitFor } from './lib.mjs';

const NO_DESKTOP = { DISPLAY: '', WAYLAND_DISPLAY: '', DBUS_SESSION_BUS_ADDRESS: '' };

// A stand-in browser named `name` in a folder of its own: it writes its arguments, one per line,
// and its process number beside itself, then ends.
async function standInBrowser(t, name = 'chromium') {
  const dir = await tempDir(t, 'bl-browser-');
  const program = await put(dir, name, '#!/bin/sh\nfor a in "$@"; do printf \'%s\\n\' "$a"; done > "$0.args.tmp"\n/bin/mv "$0.args.tmp" "$0.args"\necho $$ > "$0.pid"\n');
  await chmod(program, 0o755);
  return { dir, program };
}

const kioskArgs = (port, profile) => [
  '--kiosk', `--app=http://localhost:${port}/`, `--user-data-dir=${profile}`, '--no-first-run', '--no-default-browser-check',
  '--disable-pinch', '--overscroll-history-navigation=0', '--disable-features=TranslateUI', '--noerrdialogs',
  '--disable-infobars', '--disable-session-crashed-bubble',
];

describe('open with a running bridge', { concurrency: true }, () => {
  for (const command of ['open', 'start']) {
    it(`${command} starts the browser with the kiosk command line and records its number`, async (t) => {
      const install = await makeInstall(t);
      const sup = supervise(t, install.root);
      assert.ok(await healthy(install.port));
      const browser = await standInBrowser(t);
      const began = Date.now();
      const r = await run([command, '--root', install.root], { env: { ...NO_DESKTOP, PATH: `${browser.dir}:${process.env.PATH}` } });
      assert.deepEqual([r.code, r.stdout, r.stderr], [0, '', '']);
      assert.ok(Date.now() - began < 10000, 'at once: the bridge already answers');
      assert.ok(await waitFor(() => exists(`${browser.program}.pid`)));
      const args = (await readFile(`${browser.program}.args`, 'utf8')).split('\n').slice(0, -1);
      assert.deepEqual(args, kioskArgs(install.port, join(install.root, 'data', 'browser-profile')));
      const pid = await readFile(join(install.root, 'data', 'run', 'browser.pid'), 'utf8');
      assert.equal(`${pid}\n`, await readFile(`${browser.program}.pid`, 'utf8'), 'the number, nothing after it');
      assert.deepEqual(await supervisorPids(install.root), [sup.proc.pid], 'no second supervisor');
    });
  }

  it('uses the profile recorded in state.json', async (t) => {
    const install = await makeInstall(t);
    const profile = join(install.root, 'profiles', 'till');
    await put(install.root, 'data/state.json', JSON.stringify({ port: install.port, browserProfile: profile }));
    supervise(t, install.root);
    assert.ok(await healthy(install.port));
    const browser = await standInBrowser(t, 'google-chrome');
    const r = await run(['open', '--root', install.root], { env: { ...NO_DESKTOP, PATH: browser.dir } });
    assert.equal(r.code, 0, r.stderr);
    assert.ok(await waitFor(() => exists(`${browser.program}.args`)));
    assert.deepEqual((await readFile(`${browser.program}.args`, 'utf8')).split('\n').slice(0, -1), kioskArgs(install.port, profile));
  });

  it('says so when no browser is found', async (t) => {
    const install = await makeInstall(t);
    supervise(t, install.root);
    assert.ok(await healthy(install.port));
    const empty = await tempDir(t, 'bl-path-');
    const r = await run(['open', '--root', install.root], { env: { ...NO_DESKTOP, PATH: empty } });
    assert.deepEqual([r.code, r.stdout, r.stderr], [1, '', 'Brightledge EPOS could not open: no web browser found\n']);
    assert.equal(await exists(join(install.root, 'data', 'run', 'browser.pid')), false);
  });
});
