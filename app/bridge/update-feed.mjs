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
// "archive" is an address, relative to the address the notice came from or absolute. Every
// address must be https; plain http is accepted only for 127.0.0.1 or [::1], and only with
// BL_EPOS_ALLOW_TEST_FEED set, for automated tests.
//
// Neither download may drag on: each has a total time limit, a minimum rate and a most number of
// bytes (NOTICE_LIMITS, ARCHIVE_LIMITS; the updater can be given others). The notice and the
// archive together stay inside the time the till page waits for its answer. Up to 3 redirects
// are followed, each only to an address of the same scheme that the address rule allows: an
// https feed stays on https, the loopback test feed on loopback http. The notice's signature and
// the archive's digest already decide what is used; this only keeps the till from being sent
// somewhere an update address could not name.

import { createHash, createPublicKey, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { open, rm } from 'node:fs/promises';
import { boundedGet, TransferLimit } from './bounded-get.mjs';

export const NOTICE_LIMIT = 64 * 1024;
export const ARCHIVE_LIMIT = 200 * 1024 * 1024;

// The page waits 60 s for a check (the notice) and 300 s for an install (notice and archive).
export const NOTICE_LIMITS = Object.freeze({
  totalMs: 30_000, idleMs: 15_000, minBytesPerSecond: 256, rateWindowMs: 10_000, maxRedirects: 3,
});
// A release archive is about a megabyte (the runtime is not in it): 3 minutes is ample, and
// 8 KiB a second over each 30 s is far below any working connection.
export const ARCHIVE_LIMITS = Object.freeze({
  totalMs: 180_000, idleMs: 30_000, minBytesPerSecond: 8 * 1024, rateWindowMs: 30_000, maxRedirects: 3,
});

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

// spoken gives a duration as staff read it: "30 seconds", "3 minutes".
function spoken(ms) {
  if (ms >= 60_000 && ms % 60_000 === 0) return ms === 60_000 ? '1 minute' : `${ms / 60_000} minutes`;
  const seconds = Math.round(ms / 100) / 10;
  return seconds === 1 ? '1 second' : `${seconds} seconds`;
}

// refusalFor gives the sentence for a limit that tripped, by what was being fetched.
function refusalFor(err, limits, what) {
  if (!(err instanceof TransferLimit)) return err;
  const notice = what === 'notice';
  const stopped = notice ? 'so the till stopped waiting. Try again later.'
    : 'so the till stopped the download and stays on its current version. Try again later.';
  switch (err.kind) {
    case 'total':
      return new UpdateRefusal(notice ? `The update service took longer than ${spoken(limits.totalMs)} to send the update notice, ${stopped}`
        : `The update took longer than ${spoken(limits.totalMs)} to download, ${stopped}`);
    case 'slow':
      return new UpdateRefusal(notice ? `The update service sent the update notice too slowly, ${stopped}`
        : `The update downloaded too slowly, ${stopped}`);
    case 'idle':
      return new UpdateRefusal('The update service did not answer in time.');
    case 'large':
      return new UpdateRefusal(notice ? 'The update notice is too large.'
        : 'The downloaded update is not the file that was announced, so it was not used.');
    case 'redirects':
      return new UpdateRefusal(`The update service sent the till from one address to another more than ${limits.maxRedirects} times, so the update was stopped.`);
    case 'status':
      return new UpdateRefusal(`The update service answered with status ${err.status}.`);
    case 'interrupted':
      return new UpdateRefusal(`The update download was interrupted (${err.message}).`);
    default:
      return new UpdateRefusal(`The update service could not be reached (${err.message}).`);
  }
}

// fetchLimited gets url within limits, following only the redirects the address rule allows.
async function fetchLimited(url, limits, maxBytes, allowTestFeed, what, onChunk) {
  const allowRedirect = (next) => {
    let allowed = null;
    if (next.protocol === url.protocol) {
      try {
        allowed = checkAddress(next.href, allowTestFeed);
      } catch {
        // refused below, with the place it pointed to
      }
    }
    if (!allowed) {
      throw new UpdateRefusal(`The update service sent the till on to an address it may not use (${next.protocol}//${next.host}), so the update was stopped.`);
    }
    return allowed;
  };
  try {
    return await boundedGet(url, { ...limits, maxBytes }, {
      headers: { Accept: 'application/json, application/gzip' }, allowRedirect, onChunk,
    });
  } catch (err) {
    throw refusalFor(err, limits, what);
  }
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
export async function fetchNotice(feedUrl, publicKey, allowTestFeed, limits = NOTICE_LIMITS) {
  const url = checkAddress(feedUrl, allowTestFeed);
  const chunks = [];
  const from = await fetchLimited(url, limits, NOTICE_LIMIT, allowTestFeed, 'notice', (chunk) => { chunks.push(chunk); });
  const notice = parseNotice(Buffer.concat(chunks).toString('utf8'), publicKey);
  notice.archiveUrl = checkAddress(new URL(notice.archive, from).href, allowTestFeed).href;
  return notice;
}

// download saves the archive to path, refusing more bytes than announced, and checks the size
// and SHA-256 the notice gave. Whatever it refuses leaves no file behind.
export async function download(notice, path, allowTestFeed, limits = ARCHIVE_LIMITS) {
  const url = checkAddress(notice.archiveUrl, allowTestFeed);
  const hash = createHash('sha256');
  const out = await open(path, 'wx', 0o644);
  let size = 0;
  try {
    try {
      await fetchLimited(url, limits, notice.size, allowTestFeed, 'archive', async (chunk) => {
        size += chunk.length;
        hash.update(chunk);
        for (let off = 0; off < chunk.length;) off += (await out.write(chunk, off)).bytesWritten;
      });
    } finally {
      await out.close();
    }
    if (size !== notice.size || hash.digest('hex') !== notice.sha256) {
      throw new UpdateRefusal('The downloaded update is not the file that was announced, so it was not used.');
    }
  } catch (err) {
    await rm(path, { force: true });
    throw err;
  }
}
