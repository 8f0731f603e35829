import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { gzipSync } from 'node:zlib';
import { extractTarGz, TarError, unsafeName } from '../../app/bridge/tar.mjs';
import { tarBytes, tarHeader } from '../../tools/tar-writer.mjs';
import { tempDir } from './helpers.mjs';

async function unpack(t, tar, limits) {
  const dir = await tempDir(t, 'bl-tar-');
  const archive = join(dir, 'a.tar.gz');
  await writeFile(archive, gzipSync(tar));
  const out = join(dir, 'out');
  await mkdir(out);
  return { out, dir, files: () => extractTarGz(archive, out, limits) };
}

describe('strict tar.gz reader', () => {
  it('unpacks plain files and folders with their bytes', async (t) => {
    const long = `${'deep/'.repeat(25)}file.txt`;
    const { out, files } = await unpack(t, tarBytes([
      { name: 'css/', type: '5' },
      { name: 'css/app.css', data: 'body{}' },
      { name: 'index.html', data: Buffer.alloc(1000, 0x41) },
      { name: 'empty.txt', data: '' },
      { name: long, data: 'long name' },
    ]));
    assert.deepEqual(await files(), ['css/app.css', 'index.html', 'empty.txt', long]);
    assert.equal(await readFile(join(out, 'css', 'app.css'), 'utf8'), 'body{}');
    assert.deepEqual(await readFile(join(out, 'index.html')), Buffer.alloc(1000, 0x41));
    assert.equal(await readFile(join(out, ...long.split('/')), 'utf8'), 'long name');
  });

  const refused = [
    ['a ".." name', [{ name: '../evil.txt', data: 'x' }], /unsafe name "\.\.\/evil\.txt"/],
    ['a ".." part inside a name', [{ name: 'js/../../evil.txt', data: 'x' }], /unsafe name/],
    ['an absolute name', [{ name: '/etc/evil', data: 'x' }], /absolute/],
    ['a backslash', [{ name: 'js\\..\\evil', data: 'x' }], /not allowed/],
    ['a drive letter', [{ name: 'C:evil', data: 'x' }], /not allowed/],
    ['a device name', [{ name: 'js/con.txt', data: 'x' }], /device name/],
    ['a trailing dot', [{ name: 'js/evil.', data: 'x' }], /ends in a dot/],
    ['a symbolic link', [{ name: 'js/link', type: '2', linkname: '/etc/passwd' }], /symbolic link/],
    ['a hard link', [{ name: 'js/link', type: '1', linkname: 'index.html' }], /hard link/],
    ['a device', [{ name: 'dev', type: '3' }], /character device/],
    ['a pipe', [{ name: 'pipe', type: '6' }], /pipe/],
    ['a pax header', [{ name: 'PaxHeader', type: 'x', data: '30 path=../../evil\n' }], /pax extended header/],
    ['two names differing in letter case', [{ name: 'a.txt', data: '1' }, { name: 'A.TXT', data: '2' }], /appears twice/],
    ['a file inside a file', [{ name: 'a', data: '1' }, { name: 'a/b', data: '2' }], /inside the file/],
  ];
  for (const [name, entries, message] of refused) {
    it(`refuses ${name}`, async (t) => {
      const { dir, files } = await unpack(t, tarBytes(entries));
      await assert.rejects(files(), (err) => err instanceof TarError && message.test(err.message));
      assert.deepEqual((await readdir(dir)).sort(), ['a.tar.gz', 'out'], 'nothing lands beside the target folder');
    });
  }

  it('refuses more than 5000 files', async (t) => {
    const entries = Array.from({ length: 5001 }, (_, i) => ({ name: `f/${i}`, data: '' }));
    const { files } = await unpack(t, tarBytes(entries));
    await assert.rejects(files(), /more than 5000 files/);
  });

  it('accepts exactly 5000 files', async (t) => {
    const entries = Array.from({ length: 5000 }, (_, i) => ({ name: `f/${i}`, data: '' }));
    const { files } = await unpack(t, tarBytes(entries));
    assert.equal((await files()).length, 5000);
  });

  it('refuses more than 200 MiB of contents from the headers alone', async (t) => {
    const huge = Buffer.concat([tarHeader({ name: 'big.bin', size: 200 * 1024 * 1024 + 1 }), Buffer.alloc(1024)]);
    const { out, files } = await unpack(t, huge);
    await assert.rejects(files(), /more than 209715200 bytes/);
    assert.deepEqual(await readdir(out), []);
  });

  it('counts the contents of all files against the limit', async (t) => {
    const { files } = await unpack(t, tarBytes([{ name: 'a', data: 'x'.repeat(600) }, { name: 'b', data: 'y'.repeat(600) }]),
      { maxFiles: 10, maxBytes: 1000 });
    await assert.rejects(files(), /more than 1000 bytes/);
  });

  const damaged = [
    ['a cut-short archive', () => tarBytes([{ name: 'a.txt', data: 'x'.repeat(2000) }]).subarray(0, 1536), /cut short/],
    ['a damaged header', () => { const b = tarBytes([{ name: 'a.txt', data: 'x' }]); b[10] ^= 1; return b; }, /checksum/],
    ['an entry after the end marker', () => Buffer.concat([Buffer.alloc(512), tarBytes([{ name: 'a', data: 'x' }])]), /after its end marker/],
  ];
  for (const [name, make, message] of damaged) {
    it(`refuses ${name}`, async (t) => {
      const { files } = await unpack(t, make());
      await assert.rejects(files(), message);
    });
  }

  it('refuses data that is not gzip', async (t) => {
    const dir = await tempDir(t, 'bl-tar-');
    await writeFile(join(dir, 'a.tar.gz'), tarBytes([{ name: 'a', data: 'x' }]));
    await mkdir(join(dir, 'out'));
    await assert.rejects(extractTarGz(join(dir, 'a.tar.gz'), join(dir, 'out')), (err) => err instanceof TarError && /not valid gzip/.test(err.message));
  });

  it('judges names as Windows would', () => {
    for (const ok of ['index.html', 'css/app.css', 'assets/fonts/Inter-Regular.woff2', 'bridge/windows/raw-print.ps1']) {
      assert.equal(unsafeName(ok), null, ok);
    }
    for (const bad of ['', 'a//b', 'a/', './a', 'a/./b', '..', 'a/..', 'nul', 'LPT1.txt', 'a?b', 'a"b', 'a b /c', 'x\u0001']) {
      assert.notEqual(unsafeName(bad), null, JSON.stringify(bad));
    }
  });
});
