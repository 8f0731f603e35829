#!/usr/bin/env node
// Makes an Ed25519 key pair for signing update notices.
//
//   node tools/make-update-keys.mjs --out DIR
//
// Writes DIR/update-private.pem (PKCS#8, readable by its owner only) and DIR/update-public.key
// (the 32-byte public key as 44 characters of Base64 and a line end), which is what a release
// carries as bridge/update-public.key. DIR must lie outside this repository: the private key signs
// every till's updates and must never be committed. Existing files are not overwritten.

import { generateKeyPairSync } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { isAbsolute, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fail, parseArgs, runMain } from './cli.mjs';

export function makeKeyPair() {
  const { privateKey, publicKey } = generateKeyPairSync('ed25519');
  return {
    privatePem: privateKey.export({ format: 'pem', type: 'pkcs8' }),
    publicKeyText: `${Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url').toString('base64')}\n`,
  };
}

function main() {
  const opts = parseArgs(process.argv.slice(2), { out: 'string' }, 'node tools/make-update-keys.mjs --out DIR');
  if (!opts.out) fail('--out DIR is required');
  const out = resolve(opts.out);
  const repo = resolve(fileURLToPath(new URL('..', import.meta.url)));
  const rel = relative(repo, out);
  if (rel === '' || (!rel.startsWith('..') && !isAbsolute(rel))) {
    fail(`${out} lies inside the repository; keep the private key elsewhere`);
  }
  mkdirSync(out, { recursive: true });
  const { privatePem, publicKeyText } = makeKeyPair();
  try {
    writeFileSync(join(out, 'update-private.pem'), privatePem, { flag: 'wx', mode: 0o600 });
    writeFileSync(join(out, 'update-public.key'), publicKeyText, { flag: 'wx', mode: 0o644 });
  } catch (err) {
    fail(`could not write the keys: ${err.message}`);
  }
  process.stdout.write(`wrote ${join(out, 'update-private.pem')} and ${join(out, 'update-public.key')}\n`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runMain(main);
