import assert from 'node:assert/strict';
import { readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { servedPath } from '../../app/bridge/static-files.mjs';
import { shippedFiles } from '../../tools/manifest.mjs';
import { freePort, makeRelease, request, scope, startBridge, tempDir } from './helpers.mjs';

describe('which file a path is answered with', () => {
  const cases = [
    ['/', 'index.html'],
    ['/index.html', 'index.html'],
    ['/kds.html', 'kds.html'],
    ['/manifest.webmanifest', 'manifest.webmanifest'],
    ['/sw.js?v=3', 'sw.js'],
    ['/config.js', 'config.js'],
    ['/css/app.css', 'css/app.css'],
    ['/js/payments/card.js', 'js/payments/card.js'],
    ['/assets/fonts/Inter.woff2', 'assets/fonts/Inter.woff2'],
    ['/assets/a%20b.png', 'assets/a b.png'],
    ['/orders/42', 'index.html'],
    ['/bridge/print-bridge.mjs', 'index.html'],
    ['/bridge/dojo.config.json', 'index.html'],
    ['/runtime/node.exe', 'index.html'],
    ['/package.json', 'index.html'],
    ['/RELEASE.json', 'index.html'],
    ['/css/../bridge/print-bridge.mjs', 'index.html'],
    ['/css/%2e%2e/bridge/print-bridge.mjs', 'index.html'],
    ['/js/..%2fbridge%2fguard.mjs', 'index.html'],
    ['/css/a%5c..%5cb', 'index.html'],
    ['/css//app.css', 'index.html'],
    ['/css/./app.css', 'index.html'],
    ['/css/', 'index.html'],
    ['/css', 'index.html'],
    ['/%E0%A4%A', 'index.html'],
    ['/js/a:b.js', 'index.html'],
  ];
  for (const [path, file] of cases) {
    it(`${path} gives ${file}`, () => assert.equal(servedPath(path), file));
  }
});

describe('the served set of a running bridge', () => {
  const t = scope();
  after(t.run);
  let dir;
  let bridge;
  before(async () => {
    dir = await makeRelease(join(await tempDir(t), 'release'));
    bridge = await startBridge(t, dir, { port: await freePort() });
  });

  it('serves every permitted file byte for byte with its cache header', async () => {
    const all = (await shippedFiles(dir)).concat('config.js');
    const served = all.filter((p) => ['index.html', 'kds.html', 'manifest.webmanifest', 'sw.js', 'config.js'].includes(p) ||
      /^(css|js|assets)\//.test(p));
    assert.ok(served.includes('assets/fixture.bin') && served.includes('css/fixture.css') && served.includes('js/fixture.js'));
    for (const rel of served) {
      const res = await request(bridge.port, { path: `/${rel.split('/').map(encodeURIComponent).join('/')}` });
      assert.equal(res.status, 200, rel);
      assert.ok(res.body.equals(await readFile(join(dir, ...rel.split('/')))), `${rel} is served byte for byte`);
      assert.equal(res.headers['cache-control'], rel === 'sw.js' || rel === 'config.js' ? 'no-cache' : 'public, max-age=60', rel);
    }
  });

  const fallbacks = ['/bridge/print-bridge.mjs', '/bridge/update-public.key', '/runtime/node.exe', '/package.json',
    '/css/../bridge/print-bridge.mjs', '/js/%2e%2e/bridge/config.mjs', '/../../etc/passwd', '/till/table/4'];
  for (const path of fallbacks) {
    it(`answers ${path} with index.html`, async () => {
      const res = await request(bridge.port, { path });
      assert.equal(res.status, 200);
      assert.ok(res.body.equals(await readFile(join(dir, 'index.html'))));
      assert.equal(res.headers['cache-control'], 'public, max-age=60');
    });
  }

  it('answers a missing permitted file with 404', async () => {
    for (const path of ['/js/missing.js', '/css/none.css', '/assets/none.png']) {
      assert.equal((await request(bridge.port, { path })).status, 404, path);
    }
  });

  it('answers a missing config.js with 404 rather than the till page', async () => {
    await rm(join(dir, 'config.js'));
    assert.equal((await request(bridge.port, { path: '/config.js' })).status, 404);
  });

  it('sends the health answer uncached as JSON with every key', async () => {
    const res = await request(bridge.port, { path: '/api/health' });
    assert.equal(res.status, 200);
    assert.match(res.headers['content-type'], /^application\/json/);
    assert.equal(res.headers['cache-control'], 'no-store');
    const health = res.json();
    assert.deepEqual(Object.keys(health).sort(),
      ['drawerKick', 'kitchen', 'lastError', 'ok', 'printed', 'receipt', 'test', 'version', 'width']);
    const pkg = JSON.parse(await readFile(join(dir, 'package.json'), 'utf8'));
    assert.deepEqual(health, { ok: true, test: true, receipt: 'windows', kitchen: 'windows', width: 48, drawerKick: true,
      printed: 0, lastError: null, version: pkg.version });
  });
});
