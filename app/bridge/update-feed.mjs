// The update service as the updater sees it: the address rule, the signed update notice, and
// the download of the archive it names.
//
// The feed address (feedUrl of data\updater.json) answers with a JSON document
//   {"notice": "<Base64 of the notice's JSON bytes>", "signature": "<Base64 of the Ed25519 signature of those bytes>"}
// signed with the release team's private key; its public half is bridge/update-public.key (32
// bytes as 44 characters of Base64 and a line end). The notice itself:
//   {"product": "Brightledge EPOS", "version": "0.9.0", "buildSeq": 2026123101,
//    "archive": "0.9.0-b2026123101.tar.gz", "size": 1234567, "sha256": "<64 hex>",
//    "notes": "What is new, for the update screen", "publishedAt": "2026-12-31T10:00:00Z"}
// "archive" is an address, relative to the feed address or absolute. Every address must be https;
// plain http is accepted only for 127.0.0.1 or [::1], and only with BL_EPOS_ALLOW_TEST_FEED set,
// for automated tests. Redirects are not followed.

import { createHash, createPublicKey, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { open } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';

export const NOTICE_LIMIT = 64 * 1024;
export const ARCHIVE_LIMIT = 200 * 1024 * 1024;

export class UpdateRefusal extends Error {}

// checkAddress gives the URL when the updater may use it, else throws a refusal.
export function checkAddress(address, allowTestFeed) {
  let url;
  try {
    url = new URL(address);
  } catch {
    throw new UpdateRefusal(`The update address "${address}" is not a web address.`);
  }
  if (url.protocol === 'https:') return url;
  const loopback = url.hostname === '127.0.0.1' || url.hostname === '[::1]';
  if (url.protocol === 'http:' && loopback && allowTestFeed) return url;
  throw new UpdateRefusal('The update address must begin with https://.');
}

export function loadPublicKey(path) {
  let text;
  try {
    text = readFileSync(path, 'latin1');
  } catch (err) {
    throw new UpdateRefusal(`The update key of this till cannot be read (${err.code ?? err.message}).`);
  }
  const raw = Buffer.from(text.trim(), 'base64');
  if (!/^[A-Za-z0-9+/]{43}=$/.test(text.trim()) || raw.length !== 32) {
    throw new UpdateRefusal('The update key of this till is damaged.');
  }
  return createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: raw.toString('base64url') }, format: 'jwk' });
}

function request(url, { timeoutMs }) {
  return new Promise((resolve, reject) => {
    const lib = url.protocol === 'https:' ? https : http;
    const req = lib.get(url, { timeout: timeoutMs, headers: { Accept: 'application/json, application/gzip' } }, (res) => {
      if (res.statusCode !== 200) {
        res.resume();
        reject(new UpdateRefusal(`The update service answered with status ${res.statusCode}.`));
        return;
      }
      resolve(res);
    });
    req.on('timeout', () => req.destroy(new UpdateRefusal('The update service did not answer in time.')));
    req.on('error', (err) => reject(err instanceof UpdateRefusal ? err
      : new UpdateRefusal(`The update service could not be reached (${err.code ?? err.message}).`)));
  });
}

const VERSION = /^[0-9A-Za-z][0-9A-Za-z.+_-]{0,39}$/;

// parseNotice checks the signed document and gives the notice's fields.
export function parseNotice(documentText, publicKey) {
  const bad = () => new UpdateRefusal('The update notice is not signed by Brightledge, so it was not used.');
  let doc;
  try {
    doc = JSON.parse(documentText);
  } catch {
    throw bad();
  }
  if (!doc || typeof doc.notice !== 'string' || typeof doc.signature !== 'string') throw bad();
  const bytes = Buffer.from(doc.notice, 'base64');
  const signature = Buffer.from(doc.signature, 'base64');
  if (signature.length !== 64 || !verify(null, bytes, publicKey, signature)) throw bad();

  let notice;
  try {
    notice = JSON.parse(bytes.toString('utf8'));
  } catch {
    throw new UpdateRefusal('The update notice is damaged.');
  }
  const wrong = (what) => new UpdateRefusal(`The update notice is not usable: ${what}.`);
  if (notice?.product !== 'Brightledge EPOS') throw wrong('it is for another product');
  if (typeof notice.version !== 'string' || !VERSION.test(notice.version)) throw wrong('its version is not valid');
  if (!Number.isSafeInteger(notice.buildSeq) || notice.buildSeq < 1) throw wrong('its build number is not valid');
  if (typeof notice.archive !== 'string' || notice.archive === '') throw wrong('it names no archive');
  if (!Number.isSafeInteger(notice.size) || notice.size < 1 || notice.size > ARCHIVE_LIMIT) throw wrong('its archive size is not valid');
  if (typeof notice.sha256 !== 'string' || !/^[0-9a-f]{64}$/.test(notice.sha256)) throw wrong('its checksum is not valid');
  return {
    version: notice.version,
    buildSeq: notice.buildSeq,
    archive: notice.archive,
    size: notice.size,
    sha256: notice.sha256,
    notes: typeof notice.notes === 'string' ? notice.notes : '',
    publishedAt: typeof notice.publishedAt === 'string' ? notice.publishedAt : '',
    releaseId: `${notice.version}-b${notice.buildSeq}`,
  };
}

// fetchNotice gets and checks the notice from the feed address.
export async function fetchNotice(feedUrl, publicKey, allowTestFeed) {
  const url = checkAddress(feedUrl, allowTestFeed);
  const res = await request(url, { timeoutMs: 15_000 });
  const chunks = [];
  let length = 0;
  for await (const chunk of res) {
    length += chunk.length;
    if (length > NOTICE_LIMIT) {
      res.destroy();
      throw new UpdateRefusal('The update notice is too large.');
    }
    chunks.push(chunk);
  }
  const notice = parseNotice(Buffer.concat(chunks).toString('utf8'), publicKey);
  notice.archiveUrl = checkAddress(new URL(notice.archive, url).href, allowTestFeed).href;
  return notice;
}

// download saves the archive to path, refusing more bytes than announced, and checks the size
// and SHA-256 the notice gave.
export async function download(notice, path, allowTestFeed) {
  const url = checkAddress(notice.archiveUrl, allowTestFeed);
  const res = await request(url, { timeoutMs: 30_000 });
  const hash = createHash('sha256');
  const out = await open(path, 'wx', 0o644);
  let size = 0;
  try {
    for await (const chunk of res) {
      size += chunk.length;
      if (size > notice.size) {
        res.destroy();
        break;
      }
      hash.update(chunk);
      for (let off = 0; off < chunk.length;) off += (await out.write(chunk, off)).bytesWritten;
    }
  } catch (err) {
    throw new UpdateRefusal(`The update download was interrupted (${err.code ?? err.message}).`);
  } finally {
    await out.close();
  }
  if (size !== notice.size || hash.digest('hex') !== notice.sha256) {
    throw new UpdateRefusal('The downloaded update is not the file that was announced, so it was not used.');
  }
}
