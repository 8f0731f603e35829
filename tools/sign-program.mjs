#!/usr/bin/env node
// Signs a Windows program in place with Authenticode (osslsigncode), then checks the signature
// against the certificate it was made with.
//
//   node tools/sign-program.mjs --file FILE (--cert CERT.pem --key KEY.pem | --pkcs12 FILE.pfx)
//        [--pass-file FILE] [--timestamp URL] [--name TEXT]
//
// The installer must be signed after its payload is appended (the signature then covers the
// payload too, and the installer finds its payload before the certificate table); the
// launcher before it is put into the payload, whose contents list pins its digest.
//
// The key's password is read by osslsigncode from --pass-file, never taken on the command
// line, so that it shows up in no process list or build log.

import { spawnSync } from 'node:child_process';
import { chmod, rename, rm, stat } from 'node:fs/promises';
import { fail, parseArgs, runMain } from './cli.mjs';

function osslsigncode(args) {
  const r = spawnSync('osslsigncode', args, { encoding: 'utf8' });
  if (r.error) fail(`osslsigncode: ${r.error.message} (scripts/setup installs it)`);
  return r;
}

export async function signProgram({ file, cert, key, pkcs12, passFile, timestamp, name = 'Brightledge EPOS' }) {
  if (!file) fail('--file is required');
  if (!pkcs12 === !(cert && key)) fail('give either --cert and --key, or --pkcs12');
  const args = ['sign', '-h', 'sha256', '-n', name];
  if (pkcs12) args.push('-pkcs12', pkcs12);
  else args.push('-certs', cert, '-key', key);
  if (passFile) args.push('-readpass', passFile);
  if (timestamp) args.push('-ts', timestamp);
  const tmp = `${file}.signing`;
  await rm(tmp, { force: true });
  args.push('-in', file, '-out', tmp);
  const signed = osslsigncode(args);
  if (signed.status !== 0) {
    await rm(tmp, { force: true });
    throw new Error(`signing ${file} failed: ${(signed.stderr || signed.stdout).trim()}`);
  }
  // The signature must hold before the file replaces the unsigned one. A certificate of a
  // public authority verifies against the system's store; a self-made one (tests) against itself.
  const verifyArgs = ['verify', '-in', tmp];
  if (cert) verifyArgs.push('-CAfile', cert);
  const verified = osslsigncode(verifyArgs);
  if (verified.status !== 0) {
    await rm(tmp, { force: true });
    throw new Error(`the signature of ${file} does not verify: ${(verified.stdout + verified.stderr).trim()}`);
  }
  await chmod(tmp, (await stat(file)).mode & 0o777);
  await rename(tmp, file);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  await runMain(async () => {
    const usage =
      'sign-program.mjs --file FILE (--cert CERT --key KEY | --pkcs12 FILE) [--pass-file FILE] [--timestamp URL] [--name TEXT]';
    const o = parseArgs(
      process.argv.slice(2),
      { file: 'string', cert: 'string', key: 'string', pkcs12: 'string', 'pass-file': 'string', timestamp: 'string', name: 'string' },
      usage,
    );
    await signProgram({ ...o, passFile: o['pass-file'] });
    process.stdout.write(`signed ${o.file}\n`);
  });
}
