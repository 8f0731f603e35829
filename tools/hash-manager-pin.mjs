#!/usr/bin/env node
// Makes the salted hash of a manager PIN for data\updater.json, where the print bridge looks for
// it before it lets a manager approve an online update.
//
//   echo 4821 | node tools/hash-manager-pin.mjs
//
// The PIN is read from standard input (never from the command line, which other users of the
// computer can see); it must be 4 to 12 digits. Prints {"managerPin": {...}} to paste into
// data\updater.json.

import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { hashPin } from '../app/bridge/guard.mjs';
import { fail, parseArgs, runMain } from './cli.mjs';

async function main() {
  parseArgs(process.argv.slice(2), {}, 'echo PIN | node tools/hash-manager-pin.mjs');
  let input = '';
  for await (const chunk of process.stdin) input += chunk;
  const pin = input.trim();
  if (!/^[0-9]{4,12}$/.test(pin)) fail('the PIN must be 4 to 12 digits, given on standard input');
  process.stdout.write(`${JSON.stringify({ managerPin: hashPin(pin) }, null, 2)}\n`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) runMain(main);
