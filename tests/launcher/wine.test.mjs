// The Windows launcher: a windowed, self-contained program with its manifest; under Wine,
// `brightledge-epos.exe supervise --root <root>` starts the real Windows node.exe (the pinned
// runtime) on the bridge of a prepared release, the health answer comes, a second supervisor
// gives way, and a stop request ends both.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'node:test';
import {
  applyUpdate, bridgeLog, buildUpdate, feedServer, health, healthy, launch, makeInstall, OLD, requestStop, result, run, snapshot, status,
  supervise, supervisorLines, tempDir, waitFor, waitForLine, winPath, WINDOWS_LAUNCHER,
} from './lib.mjs';

it('the Windows launcher is a windowed, self-contained program with its manifest', () => {
  const headers = execFileSync('i686-w64-mingw32-objdump', ['-p', WINDOWS_LAUNCHER]).toString();
  assert.match(headers, /^Subsystem\s+00000002\s+\(Windows GUI\)$/m, 'no console window');
  const dlls = [...headers.matchAll(/DLL Name: (\S+)/g)].map((m) => m[1].toLowerCase()).sort();
  assert.deepEqual(dlls, ['advapi32.dll', 'bcrypt.dll', 'kernel32.dll', 'msvcrt.dll', 'ole32.dll', 'shell32.dll', 'user32.dll', 'winhttp.dll', 'ws2_32.dll'],
    'only libraries every Windows has');
  const image = readFileSync(WINDOWS_LAUNCHER);
  const ascii = image.toString('latin1');
  for (const declared of [
    'level="asInvoker"',
    '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>',
    '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>',
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}', '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}',
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}', '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}',
  ]) {
    assert.ok(ascii.includes(declared), `the manifest declares ${declared}`);
  }
  const wide = (text) => Buffer.from(text, 'utf16le');
  for (const text of ['Brightledge EPOS launcher', 'ProductVersion', '1.0.0']) {
    assert.ok(image.includes(wide(text)), `the version block holds ${text}`);
  }
});

it('the Windows launcher reports its version', async () => {
  const r = await run(['version'], { wine: true });
  assert.deepEqual([r.code, r.stdout], [0, 'Brightledge EPOS 1.0.0\n']);
});

it('the Windows launcher without --root supervises the folder above its own', async (t) => {
  const root = await tempDir(t, 'bl-root-');
  mkdirSync(join(root, 'bin'));
  const program = join(root, 'bin', 'brightledge-epos.exe');
  copyFileSync(WINDOWS_LAUNCHER, program);
  const p = launch(['supervise'], { wine: true, program });
  // No release is installed here: the supervisor shows itself by its waiting lines.
  assert.ok(await waitForLine(root, 'no usable release yet: ', { timeoutMs: 60000 }));
  await requestStop(root);
  assert.equal(await p.exited, 0);
});

it('the Windows supervisor runs the Windows node.exe and stops on request', { timeout: 180000 }, async (t) => {
  const install = await makeInstall(t, { runtime: 'win-x64' });
  const sup = supervise(t, install.root, { wine: true });
  // Failure messages carry the bridge log and what Wine said.
  assert.ok(await healthy(install.port, 90000), `the bridge on the Windows node.exe answers\n${await bridgeLog(install.root)}`);
  assert.equal((await health(install.port)).ok, true);
  const s = await status(install.root);
  assert.equal(s.release, OLD.id);
  assert.equal(s.port, install.port);
  const lines = await supervisorLines(install.root);
  assert.equal(lines[0], `print bridge started (release ${OLD.id}, port ${install.port}, pid ${s.bridgePid})`);

  // A second supervisor for the same root ends at once and touches nothing.
  const before = await snapshot(install.root);
  const second = await run(['supervise', '--root', winPath(install.root)], { wine: true });
  assert.deepEqual([second.code, second.stdout], [0, ''], second.stderr);
  const after = await snapshot(install.root);
  const changed = [...new Set([...Object.keys(before), ...Object.keys(after)])].filter((k) => before[k] !== after[k]);
  assert.deepEqual(changed, [], `changed by the second supervisor: ${changed.join(', ')}\n${await bridgeLog(install.root)}`);

  const began = Date.now();
  await requestStop(install.root);
  assert.equal(await sup.exited, 0, sup.stderr());
  const took = Date.now() - began;
  assert.ok(took < 5000, `stopped after ${took} ms`);
  assert.equal(await health(install.port), null, 'node.exe has ended');
  assert.equal((await supervisorLines(install.root)).at(-1), 'print bridge stopped on request', await bridgeLog(install.root));
});

it('after an online update passes under Wine, the Apps & features entry names the new release', { timeout: 300000 }, async (t) => {
  const feed = await feedServer(t);
  const install = await makeInstall(t, { runtime: 'win-x64', feedUrl: feed.url });
  const update = await buildUpdate(t, install, { version: '0.9.0', buildSeq: 2026123101 });
  feed.offer(update);
  // The entry as the installer left it for this root, in the prefix's registry.
  const key = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BrightledgeEPOS';
  const reg = (...args) => execFileSync('wine', ['reg', ...args], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().replaceAll('\r', '');
  const value = (name) => {
    try {
      return reg('query', key, '/v', name).match(new RegExp(`^\\s+${name}\\s+REG_SZ\\s+(.*)$`, 'm'))?.[1];
    } catch {
      return undefined;
    }
  };
  reg('add', key, '/v', 'InstallLocation', '/t', 'REG_SZ', '/d', winPath(install.root), '/f');
  reg('add', key, '/v', 'DisplayVersion', '/t', 'REG_SZ', '/d', OLD.version, '/f');
  t.after(() => {
    try {
      reg('delete', key, '/f');
    } catch {}
  });

  supervise(t, install.root, { wine: true, env: { BL_EPOS_ALLOW_TEST_FEED: '1' } });
  assert.ok(await healthy(install.port, 90000), `the bridge on the Windows node.exe answers\n${await bridgeLog(install.root)}`);
  await applyUpdate(install.port);
  assert.ok(await waitFor(async () => (await result(install.root))?.ok === true, { timeoutMs: 180000, stepMs: 200 }),
    `the update passed\n${await bridgeLog(install.root)}`);
  assert.ok(await waitFor(async () => value('ReleaseId') === update.id, { timeoutMs: 30000, stepMs: 500 }),
    `the entry names ${update.id}\n${await bridgeLog(install.root)}`);
  assert.deepEqual([value('DisplayVersion'), value('InstallLocation')], ['0.9.0', winPath(install.root)]);
});
