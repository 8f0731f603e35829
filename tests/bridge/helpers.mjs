// The print bridge suite's own fixtures: release folders made from this repository's app tree
// with small till files whose bytes the tests know. Everything else comes from the helpers that
// all suites share (tests/lib/bridge.mjs), passed on from here; scratch folders get this suite's
// prefix.

import { shippedFiles } from '../../tools/manifest.mjs';
import { copyAppTree, put, tempDir as sharedTempDir } from '../lib/bridge.mjs';

export * from '../lib/bridge.mjs';

export const tempDir = (t, prefix = 'bl-bridge-') => sharedTempDir(t, prefix);

// Small till files of our own beside whatever the app tree already has, so that the tests know
// bytes in every served folder, including every byte value.
export const FIXTURES = {
  'css/fixture.css': 'body { color: #123456; }\n',
  'js/fixture.js': 'export const fixture = "\u00a3 9.99";\n',
  'assets/fixture.bin': Buffer.from(Array.from({ length: 256 }, (_, i) => i)),
  'config.js': 'window.BL_EPOS_CONFIG = { mode: "demo", tillName: "Test till" };\n',
};
const PAGE_DEFAULTS = {
  'index.html': '<!doctype html><title>fixture till</title>\n',
  'kds.html': '<!doctype html><title>fixture kitchen</title>\n',
  'manifest.webmanifest': '{"name": "fixture"}\n',
  'sw.js': '// fixture service worker\n',
};

// makeRelease copies the shipped app tree into dir and adds the fixtures; extra maps release
// paths to contents that replace or add files (bridge/bridge.config.json, ...).
export async function makeRelease(dir, extra = {}) {
  await copyAppTree(dir);
  const present = new Set(await shippedFiles(dir));
  for (const [rel, data] of Object.entries(PAGE_DEFAULTS)) if (!present.has(rel)) await put(dir, rel, data);
  for (const [rel, data] of Object.entries({ ...FIXTURES, ...extra })) await put(dir, rel, data);
  return dir;
}
