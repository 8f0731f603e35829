// Writes one print job for the print bridge: the bytes on standard input go to one printer share,
// serial port, device or file, then the program ends. The bridge runs it as
//   node print-writer.mjs TARGET FLAG make-folder|no-folder
// with FLAG "a" (append) or "w" (write), and ends it when the printer does not take the job in
// time: an open or write that blocks here blocks nothing of the bridge.
//
// Standard output gets "opened" once the target is open and "written" once every byte is written
// and the target closed; a failure exits with 1 and {"code", "message"} on standard error.

import { closeSync, mkdirSync, openSync, writeSync } from 'node:fs';
import { dirname } from 'node:path';

const [target, flag, folder] = process.argv.slice(2);

const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const bytes = Buffer.concat(chunks);

try {
  if (!target || !['a', 'w'].includes(flag)) throw Object.assign(new Error('usage: print-writer.mjs TARGET a|w make-folder|no-folder'), { code: 'EUSAGE' });
  if (folder === 'make-folder') mkdirSync(dirname(target), { recursive: true });
  const fd = openSync(target, flag);
  process.stdout.write('opened\n');
  for (let done = 0; done < bytes.length;) done += writeSync(fd, bytes, done);
  closeSync(fd);
  process.stdout.write('written\n');
} catch (err) {
  process.stderr.write(JSON.stringify({ code: err.code ?? '', message: err.message }));
  process.exitCode = 1;
}
