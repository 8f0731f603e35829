// An installed till for the updater's tests: an install root with a live release, the venue's
// data, a throwaway update key pair, and a feed server on 127.0.0.1 whose answers each test sets.

import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { recordText } from '../../app/bridge/files.mjs';
import { hashPin } from '../../app/bridge/guard.mjs';
import { assemblePayload } from '../../tools/assemble-payload.mjs';
import { publishUpdate, signNotice } from '../../tools/publish-update.mjs';
import { tarBytes } from '../../tools/tar-writer.mjs';
import { makeRelease, PIN, put, sha256, tempDir, updateKeys } from './helpers.mjs';

export { feedServer, PIN } from './helpers.mjs';

export const OLD = { release: '0.8.2-b2026120101', appVersion: '0.8.2', buildSeq: 2026120101 };

// makeInstall builds root/ with current.json, releases/<OLD>/ and data/, and gives the paths.
export async function makeInstall(t, { feedUrl, updater = {} }) {
  const root = await tempDir(t, 'bl-root-');
  const keys = await updateKeys(t);
  const live = join(root, 'releases', OLD.release);
  await makeRelease(live, {
    'runtime/node.exe': 'stand-in runtime of the running release\n',
    'bridge/update-public.key': keys.publicKeyText,
  });
  await put(root, 'current.json', recordText({ ...OLD, installedAt: '2026-12-01T10:00:00Z' }));
  const data = {
    'data/config.js': 'window.BL_EPOS_CONFIG = { tillName: "Bar" };\n',
    'data/bridge.config.json': '{ "width": 48 }\n',
    'data/dojo.config.json': '{ "useMock": true }\n',
    'data/sub/notes.txt': 'kept\n',
    'data/state.json': '{"port": 8787}',
    'data/logs/bridge.log': 'old log\n',
    'data/run/status.json': '{"release":"x"}',
    'data/browser-profile/Default/Preferences': '{}',
    'data/browser-profile-old/Preferences': '{}',
    'data/updater.json': JSON.stringify({ feedUrl, verifySeconds: 30, managerPin: hashPin(PIN), ...updater }),
  };
  for (const [rel, text] of Object.entries(data)) await put(root, rel, text);
  return { root, live, keyPath: keys.keyPath, privateKey: keys.privateKey };
}

// buildUpdate assembles a release of the given version from the app tree and publishes it with
// the install's key: {payload, archiveName, archive, doc, notice}.
export async function buildUpdate(t, install, { version, buildSeq }) {
  const work = await tempDir(t, 'bl-update-');
  const app = await makeRelease(join(work, 'app'));
  const pkg = JSON.parse(await readFile(join(app, 'package.json'), 'utf8'));
  await writeFile(join(app, 'package.json'), JSON.stringify({ ...pkg, version }, null, 2));
  await writeFile(join(work, 'launcher.exe'), 'placeholder launcher\n');
  const payload = join(work, 'data', 'windows');
  await assemblePayload({ out: payload, launcher: join(work, 'launcher.exe'), runtimes: 'stub', appDir: app, appVersion: version, buildSeq });
  const { archivePath, noticePath, notice } = await publishUpdate({ from: payload, keyPath: install.keyPath, out: join(work, 'feed') });
  return {
    payload,
    archiveName: notice.archive,
    archive: await readFile(archivePath),
    doc: JSON.parse(await readFile(noticePath, 'utf8')),
    notice,
  };
}

// craftedUpdate packs the given tar entries and signs a matching notice, so that only the
// archive's contents can be at fault.
export function craftedUpdate(install, entries, { version = '0.9.0', buildSeq = 2026123101 } = {}) {
  const archive = gzipSync(tarBytes(entries));
  const archiveName = 'crafted.tar.gz';
  const notice = { product: 'Brightledge EPOS', version, buildSeq, archive: archiveName, size: archive.length, sha256: sha256(archive) };
  return { archive, archiveName, notice, doc: signNotice(notice, install.privateKey) };
}

// The files of a published release as tar entries: RELEASE.json and every non-runtime file.
export async function releaseEntries(update) {
  const list = JSON.parse(await readFile(join(update.payload, 'MANIFEST.json'), 'utf8'));
  const entries = [{ name: 'RELEASE.json', data: await readFile(join(update.payload, 'MANIFEST.json')) }];
  for (const e of list.files.filter((f) => !f.path.startsWith('runtime/'))) {
    entries.push({ name: e.path, data: await readFile(join(update.payload, ...e.src.split('/'))) });
  }
  return entries;
}
