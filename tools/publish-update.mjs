#!/usr/bin/env node
// Builds an online update: the archive and its signed notice, from a release tree.
//
//   node tools/publish-update.mjs --from DIR --key PRIVATE.pem --out DIR
//        [--archive-url URL] [--notes TEXT] [--published-at TIME]
//
//   --from          a payload tree made by assemble-payload.mjs (MANIFEST.json and app/), or an
//                   installed release folder (RELEASE.json beside the files)
//   --key           the release team's Ed25519 private key (PKCS#8 PEM, from make-update-keys.mjs);
//                   it is read from this path and never copied anywhere
//   --out           where to write <buildId>.tar.gz and notice.json (the document the feed
//                   address must answer with)
//   --archive-url   the archive's address as written into the notice, absolute or relative to the
//                   feed address (default: the archive's file name, beside the notice)
//
// The archive holds RELEASE.json (the contents list, byte for byte) and every listed file except
// the runtimes (an updated release keeps the runtime of the release it replaces). Each file is
// checked against the list before it is packed, and the finished archive is unpacked again with
// the bridge's own strict reader and checked as the updater will check it.

import { createPrivateKey, sign } from 'node:crypto';
import { mkdtemp, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sha256File } from '../app/bridge/files.mjs';
import { extractTarGz } from '../app/bridge/tar.mjs';
import { checkRelease } from '../app/bridge/updater.mjs';
import { fail, parseArgs, runMain } from './cli.mjs';
import { byteOrder, PRODUCT } from './manifest.mjs';
import { writeTarGz } from './tar-writer.mjs';
import { sha256Text } from './node-runtimes.mjs';

const USAGE = 'node tools/publish-update.mjs --from DIR --key PRIVATE.pem --out DIR [--archive-url URL] [--notes TEXT] [--published-at TIME]';

async function readList(from) {
  for (const [name, payload] of [['MANIFEST.json', true], ['RELEASE.json', false]]) {
    let text;
    try {
      text = await readFile(join(from, name));
    } catch {
      continue;
    }
    let list;
    try {
      list = JSON.parse(text.toString('utf8'));
    } catch (err) {
      fail(`${join(from, name)} is not valid JSON: ${err.message}`);
    }
    return { text, list, payload };
  }
  fail(`${from} holds neither MANIFEST.json nor RELEASE.json`);
}

export function loadPrivateKey(pem, path) {
  let key;
  try {
    key = createPrivateKey(pem);
  } catch (err) {
    fail(`${path} is not a private key: ${err.message}`);
  }
  if (key.asymmetricKeyType !== 'ed25519') fail(`${path} is not an Ed25519 key`);
  return key;
}

// signNotice makes the feed document for a notice.
export function signNotice(notice, privateKey) {
  const bytes = Buffer.from(JSON.stringify(notice, null, 2));
  return { notice: bytes.toString('base64'), signature: sign(null, bytes, privateKey).toString('base64') };
}

export async function publishUpdate({ from, keyPath, out, archiveUrl, notes = '', publishedAt = new Date().toISOString().replace(/\.\d+Z$/, 'Z') }) {
  from = resolve(from);
  const privateKey = loadPrivateKey(await readFile(keyPath).catch((err) => fail(`the key ${keyPath} cannot be read: ${err.message}`)), keyPath);
  const { text, list, payload } = await readList(from);
  if (list.product !== PRODUCT || typeof list.appVersion !== 'string' || !Number.isSafeInteger(list.buildSeq) ||
      list.buildId !== `${list.appVersion}-b${list.buildSeq}` || !Array.isArray(list.files)) {
    fail('the contents list is not a valid release description');
  }
  const entries = [{ name: 'RELEASE.json', data: text }];
  for (const e of [...list.files].filter((f) => !f.path.startsWith('runtime/')).sort((a, b) => byteOrder(a.path, b.path))) {
    const file = join(from, ...(payload ? e.src : e.path).split('/'));
    const actual = await sha256File(file).catch(() => fail(`${file} is missing`));
    if (actual.sha256 !== e.sha256 || actual.size !== e.size) fail(`${file} does not match the contents list`);
    entries.push({ name: e.path, data: await readFile(file) });
  }

  out = resolve(out);
  await mkdir(out, { recursive: true });
  const archiveName = `${list.buildId}.tar.gz`;
  const archivePath = join(out, archiveName);
  const bytes = writeTarGz(archivePath, entries);
  const notice = {
    product: PRODUCT,
    version: list.appVersion,
    buildSeq: list.buildSeq,
    archive: archiveUrl ?? archiveName,
    size: bytes.length,
    sha256: sha256Text(bytes),
    notes,
    publishedAt,
  };

  const check = await mkdtemp(join(tmpdir(), 'bl-publish-'));
  try {
    const files = await extractTarGz(archivePath, check);
    await checkRelease(check, files, { ...notice, releaseId: list.buildId });
  } finally {
    await rm(check, { recursive: true, force: true });
  }

  const noticePath = join(out, 'notice.json');
  await writeFile(noticePath, `${JSON.stringify(signNotice(notice, privateKey), null, 2)}\n`);
  return { archivePath, noticePath, notice };
}

async function main() {
  const o = parseArgs(process.argv.slice(2), {
    from: 'string', key: 'string', out: 'string', 'archive-url': 'string', notes: 'string', 'published-at': 'string',
  }, USAGE);
  if (!o.from || !o.key || !o.out) fail(`--from, --key and --out are required\nusage: ${USAGE}`);
  const r = await publishUpdate({ from: o.from, keyPath: o.key, out: o.out, archiveUrl: o['archive-url'], notes: o.notes, publishedAt: o['published-at'] });
  process.stdout.write(`update ${r.notice.version}-b${r.notice.buildSeq}: ${r.archivePath} (${r.notice.size} bytes) and ${r.noticePath}\n`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runMain(main);
