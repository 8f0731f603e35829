// Command-line handling shared by the build tools: options of the form --name value (or
// --name=value), a usage line, and failures that print one clear line and exit with status 2.

import { parseArgs as parseNodeArgs } from 'node:util';

export class ToolError extends Error {}

export function fail(message) {
  throw new ToolError(message);
}

// parseArgs takes a map of option name to 'string' or 'boolean'.
export function parseArgs(argv, optionTypes, usage) {
  const options = Object.fromEntries(Object.entries(optionTypes).map(([name, type]) => [name, { type }]));
  options.help = { type: 'boolean' };
  let parsed;
  try {
    parsed = parseNodeArgs({ args: argv, options, allowPositionals: false, strict: true });
  } catch (err) {
    fail(`${err.message}\nusage: ${usage}`);
  }
  if (parsed.values.help) {
    process.stdout.write(`usage: ${usage}\n`);
    process.exit(0);
  }
  return parsed.values;
}

// runMain runs a tool's main function: a ToolError (bad use) prints "error: ..." and exits with
// status 2, any other failure prints "error: ..." and exits with status 1.
export async function runMain(main) {
  try {
    await main();
  } catch (err) {
    process.stderr.write(`error: ${err.message}\n`);
    process.exit(err instanceof ToolError ? 2 : 1);
  }
}
