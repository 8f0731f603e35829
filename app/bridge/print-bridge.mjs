// The print bridge: serves the till on the loopback address, prints receipts and kitchen tickets,
// opens the cash drawer, relays card payments and performs online updates.
//
// Started by the launcher's supervisor as `node bridge/print-bridge.mjs` with the release folder as
// working folder and, in the environment:
//   BL_BRIDGE_PORT   the till's port; used over "port" of bridge.config.json when a positive number
//   BL_EPOS_ROOT     the install root; online updates are offered only when it holds current.json
//   BL_EPOS_RELEASE  the release id being started (used when current.json names none)
// and, never set by the programs:
//   BL_DRAWER_KICK           1 or 0: overrides "drawerKick" of the printer settings
//   BL_EPOS_ALLOW_TEST_FEED  1: lets the updater use a plain-http feed on 127.0.0.1 (automated tests)
// With the argument --test every print job is written into bridge/test-output/<nnnn>-<target>.bin
// of the release folder instead of going to a printer.
//
// Endpoints for the till page (all JSON, all with "ok"):
//   GET  /api/health                        {ok, test, receipt, kitchen, width, drawerKick, printed, lastError, version}
//   POST /api/print        {target, layout, id}  target "receipt" or "kitchen"; layout as in escpos.mjs
//   POST /api/print/test   {target}         a short test page on that printer
//   POST /api/drawer       {id}             the cash-drawer pulse through the receipt printer
//   GET  /api/card/status                   {ok, mock, liveReady}
//   *    /api/card/<route>                  card-terminal relay (dojo-proxy.mjs)
//   GET  /api/update/status                 what is installed, trial, last check and last result
//   POST /api/update/check   {}             {ok, available, version, buildSeq, notes, message}
//   POST /api/update/approve {pin}          {ok, approval, expiresInSeconds}
//   POST /api/update/apply   {approval}     {ok, switching, from, to, version, message}; the bridge then ends
//   GET  /api/venue                         {ok, doc, savedAt, from, damaged, warning}: data/venue.json (venue-store.mjs)
//   PUT  /api/venue     {doc, approval}     {ok, savedAt}; approval is a manager's {staffId, pin}
// A refused or failed request answers {ok: false, error: "<sentence for staff>"}; the technical
// detail goes to the log.
//
// Print jobs and drawer pulses carry the id that the till gave the job when it made it (job-ledger.mjs):
// each id is printed once, and sending it again gives the first outcome, {ok, id, bytes, repeat}.
// A printer failure answers 502; a printer that has not taken the job yet, or is busy with others,
// answers 503 while the job goes on (its id, sent again, joins it). Each printer does one job at a
// time (printer-line.mjs), and no printer can hold up the till's files or the health answer.

import http from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgeVersion, loadBridgeSettings, loadDojoSettings, parseFlag, SettingsError } from './config.mjs';
import { limitConnections, serverOptions } from './connections.mjs';
import { CardError, CardRelay } from './dojo-proxy.mjs';
import { drawerPulseBytes, LayoutError, receiptBytes } from './escpos.mjs';
import { ApprovalError, Approvals, requestRefusal } from './guard.mjs';
import { JOB_ID, JobLedger } from './job-ledger.mjs';
import { BridgeLog } from './log.mjs';
import { LineBusy, PrinterLine } from './printer-line.mjs';
import { describeConnection, PrinterError, startPrinting, stopWriters, TestOutput } from './printers.mjs';
import { RefusalLog } from './refusal-log.mjs';
import { serveStatic } from './static-files.mjs';
import { UpdateRefusal, Updater } from './updater.mjs';
import { VenueRefusal, VenueStore, venueEndpoints } from './venue-store.mjs';

const bridgeDir = dirname(fileURLToPath(import.meta.url));
const releaseDir = dirname(bridgeDir);
const BODY_LIMIT = 1024 * 1024;
const EXIT_AFTER_SWITCH_MS = 700;
// The longest a print request waits for its job's outcome; the till waits longer for the answer.
const ANSWER_MS = 12_000;
// What is still to be written to disk gets this long when the bridge ends.
const FLUSH_AT_EXIT_MS = 1_000;
// The endpoints whose answers say nothing about the printers, so they leave the last problem
// (lastError of /api/health) alone: the status reads and the venue file.
const UNCOUNTED = new Set(['GET /api/health', 'GET /api/update/status', 'GET /api/card/status', 'GET /api/venue', 'PUT /api/venue']);

class RequestError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function sendJson(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
  });
  res.end(text);
}

async function readBody(req) {
  const chunks = [];
  let length = 0;
  for await (const chunk of req) {
    length += chunk.length;
    if (length > BODY_LIMIT) throw new RequestError(413, 'The request is too large.');
    chunks.push(chunk);
  }
  if (length === 0) return {};
  try {
    const body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new Error('not an object');
    return body;
  } catch {
    throw new RequestError(400, 'The request is not a JSON object.');
  }
}

// What staff read about a printer that could not do a job; kind is that of a PrinterError, or
// "busy" and "pending" for a job still waiting its turn or still at the printer.
function printerSentence(target, kind) {
  const printer = target === 'kitchen' ? 'kitchen printer' : 'receipt printer';
  const subject = target === 'drawer' ? `The cash drawer did not open yet: the ${printer}` : `The ${printer}`;
  switch (kind) {
    case 'unreachable': return `${subject} cannot be reached. Check that it is switched on and connected.`;
    case 'stalled': return `${subject} is not taking prints. Check it for paper and for a paper jam.`;
    case 'busy': return `${subject} is still busy with earlier prints.`;
    case 'pending': return `${subject} has not taken this print yet.`;
    case 'setup': return `${subject} is not set up correctly for this computer. Ask Brightledge support to check the printer settings.`;
    default: return `${subject} had a problem with this print. Check the printer.`;
  }
}

function startBridge() {
  const args = process.argv.slice(2);
  const unknown = args.filter((a) => a !== '--test');
  const log = new BridgeLog(join(bridgeDir, 'logs'));
  log.rotate();
  if (unknown.length) {
    log.line(`print bridge cannot start: unknown argument ${unknown[0]} (the only one is --test)`);
    process.exit(2);
  }
  const testMode = args.includes('--test');

  let settings;
  let allowTestFeed = false;
  try {
    settings = loadBridgeSettings(bridgeDir);
    loadDojoSettings(bridgeDir);
    if (process.env.BL_EPOS_ALLOW_TEST_FEED) allowTestFeed = parseFlag(process.env.BL_EPOS_ALLOW_TEST_FEED, 'BL_EPOS_ALLOW_TEST_FEED');
  } catch (err) {
    if (!(err instanceof SettingsError)) throw err;
    log.line(`print bridge cannot start: ${err.message}`);
    process.exit(1);
  }

  const version = bridgeVersion(releaseDir);
  const testOutput = testMode ? new TestOutput(join(bridgeDir, 'test-output')) : null;
  const card = new CardRelay({ settingsFn: () => loadDojoSettings(bridgeDir) });
  const approvals = new Approvals({
    onLock: (until) => log.line(`updater: manager PIN entry locked until ${new Date(until).toISOString()} after repeated wrong PINs`),
  });
  const updater = new Updater({
    root: process.env.BL_EPOS_ROOT ?? '',
    releaseDir,
    releaseId: process.env.BL_EPOS_RELEASE ?? '',
    port: settings.port,
    log: (line) => log.line(line),
    allowTestFeed,
    approvals,
  });
  const venue = new VenueStore({ root: process.env.BL_EPOS_ROOT ?? '', log: (line) => log.line(line) });
  const state = { printed: 0, lastError: null };
  const refusals = new RefusalLog((line) => log.line(line));
  // Delivered job ids live beside the other hand-over files of the install root, so they outlast
  // a restart and an update; a release started on its own keeps them in its bridge folder.
  const jobs = new JobLedger({
    file: process.env.BL_EPOS_ROOT ? join(process.env.BL_EPOS_ROOT, 'data', 'run', 'printed-jobs.json') : join(bridgeDir, 'run', 'printed-jobs.json'),
    log: (line) => log.line(line),
  });

  // One line per printer connection: the drawer shares the receipt printer's, and two targets set
  // up with the same printer share one.
  const lines = new Map();
  const lineFor = (conn) => {
    const key = testOutput ? 'test output' : JSON.stringify(conn);
    if (!lines.has(key)) lines.set(key, new PrinterLine());
    return lines.get(key);
  };

  // deliver does one job on its printer's line and gives {bytes}; a failure is a RequestError
  // with the sentence for staff, its detail goes to the log.
  const deliver = async (target, conn, bytes, id) => {
    const what = `${target} job${id ? ` ${id}` : ''} of ${bytes.length} bytes`;
    try {
      if (testOutput) {
        const file = await lineFor(conn).run(() => {
          const written = testOutput.write(target, bytes);
          return { outcome: written, settled: written.then(() => {}, () => {}) };
        });
        log.line(`test mode: ${what} written to ${file}`);
      } else {
        await lineFor(conn).run(() => startPrinting(conn, bytes, bridgeDir));
        log.line(`${what} sent (${describeConnection(conn)})`);
      }
    } catch (err) {
      const kind = err instanceof LineBusy ? 'busy' : err instanceof PrinterError ? err.kind : 'failed';
      log.line(`${what} not printed (${describeConnection(conn)}): ${err.message}`);
      state.lastError = printerSentence(target, kind);
      throw new RequestError(kind === 'busy' ? 503 : 502, state.lastError);
    }
    state.printed += 1;
    state.lastError = null;
    return { bytes: bytes.length };
  };

  // printJob answers a job with its outcome, printing it only when its id has not been printed.
  // The job goes on when the answer cannot wait any longer.
  const printJob = async (target, conn, bytes, id) => {
    if (id !== undefined && (typeof id !== 'string' || !JOB_ID.test(id))) {
      throw new RequestError(400, 'The till sent a print without a proper job number, so it was not printed.');
    }
    const attempt = id === undefined
      ? deliver(target, conn, bytes).then((r) => ({ ...r, repeat: false }))
      : jobs.submit(id, target, () => deliver(target, conn, bytes, id));
    const outcome = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new RequestError(503, printerSentence(target, 'pending'))), ANSWER_MS);
      attempt.then((r) => { clearTimeout(timer); resolve(r); }, (err) => { clearTimeout(timer); reject(err); });
    });
    if (outcome.repeat) log.line(`${target} job ${id} was printed before; answered without printing it again`);
    return [200, { ok: true, id, bytes: outcome.bytes, repeat: outcome.repeat }];
  };

  const layoutBytes = (layout, options) => {
    try {
      return receiptBytes(layout, options);
    } catch (err) {
      if (!(err instanceof LayoutError)) throw err;
      log.line(`print refused: the layout does not follow the rules: ${err.message}`);
      throw new RequestError(400, 'The till sent a print that the printer cannot make, so it was not printed.');
    }
  };

  const printerFor = (target) => {
    if (target !== 'receipt' && target !== 'kitchen') throw new RequestError(400, 'target must be "receipt" or "kitchen".');
    return settings[target];
  };

  const api = {
    'GET /api/health': async () => [200, {
      ok: true,
      test: testMode,
      receipt: settings.receipt.type,
      kitchen: settings.kitchen.type,
      width: settings.width,
      drawerKick: settings.drawerKick,
      printed: state.printed,
      lastError: state.lastError,
      version,
    }],
    'POST /api/print': async (body) => {
      const conn = printerFor(body.target);
      const bytes = layoutBytes(body.layout, { width: settings.width, drawerKick: settings.drawerKick && body.target === 'receipt', codePage: conn.codePage });
      return printJob(body.target, conn, bytes, body.id);
    },
    'POST /api/print/test': async (body) => {
      const conn = printerFor(body.target);
      const layout = { lines: [
        { type: 'text', text: 'Brightledge EPOS', align: 'center', bold: true, size: 'large' },
        { type: 'text', text: `${body.target} printer test`, align: 'center' },
        { type: 'rule' },
        { type: 'pair', left: 'Connection', right: conn.type },
        { type: 'pair', left: 'Paper width', right: `${settings.width} characters` },
        { type: 'pair', left: 'Version', right: version },
        { type: 'text', text: new Date().toISOString() },
      ] };
      const bytes = layoutBytes(layout, { width: settings.width, codePage: conn.codePage });
      return printJob(body.target, conn, bytes, undefined);
    },
    'POST /api/drawer': async (body) => {
      if (!settings.drawerKick) throw new RequestError(409, 'The cash drawer is switched off in the printer settings.');
      return printJob('drawer', settings.receipt, drawerPulseBytes(), body.id);
    },
    'GET /api/card/status': async () => [200, card.status()],
    'GET /api/update/status': async () => [200, await updater.status()],
    'POST /api/update/check': async () => [200, await updater.check()],
    'POST /api/update/approve': async (body) => {
      const { token, expiresAt } = await approvals.issue(body.pin, await updater.managerPin());
      log.line('updater: a manager approved an update');
      return [200, { ok: true, approval: token, expiresInSeconds: Math.round((expiresAt - Date.now()) / 1000) }];
    },
    'POST /api/update/apply': async (body, res) => {
      const result = await updater.apply(body.approval);
      // current.json names the new release now, so the process ends whether or not the page
      // is still there to read the answer ('close' follows the answer or a dropped connection).
      res.once('close', () => {
        setTimeout(() => stop('the update hand-over'), EXIT_AFTER_SWITCH_MS);
      });
      return [200, result];
    },
    ...venueEndpoints(venue),
  };

  const failureStatus = (err) => {
    if (err instanceof RequestError || err instanceof CardError || err instanceof VenueRefusal) return err.status;
    if (err instanceof LayoutError) return 400;
    if (err instanceof ApprovalError) return err.status;
    if (err instanceof UpdateRefusal) return 409;
    if (err instanceof SettingsError) return 503;
    return 500;
  };

  const handleApi = async (req, res, path) => {
    const key = `${req.method} ${path}`;
    const cardRoute = path.startsWith('/api/card/') && path !== '/api/card/status' ? path.slice('/api/card/'.length) : null;
    const handler = api[key];
    if (!handler && cardRoute === null) {
      sendJson(res, 404, { ok: false, error: `There is no ${req.method} ${path} on the print bridge.` });
      return;
    }
    const counts = !UNCOUNTED.has(key);
    try {
      const body = req.method === 'POST' || req.method === 'PUT' ? await readBody(req) : {};
      const [status, answer] = handler ? await handler(body, res) : await card.handle(req.method, cardRoute, body);
      if (counts) state.lastError = answer.ok === false ? answer.error ?? answer.message ?? 'The last request to the print bridge did not succeed.' : null;
      sendJson(res, status, answer);
    } catch (err) {
      const status = failureStatus(err);
      const message = status === 500 ? 'The print bridge could not do this. The details are in its log.' : err.message;
      if (counts) state.lastError = message;
      log.line(`${key} failed: ${status === 500 ? err.stack ?? err.message : message}`);
      if (!res.headersSent) sendJson(res, status, { ok: false, error: message });
    }
  };

  const server = http.createServer(serverOptions(), (req, res) => {
    const refusal = requestRefusal(req.method, req.headers, settings.port);
    if (refusal) {
      refusals.note(req.method, req.url, refusal);
      sendJson(res, 403, { ok: false, error: 'This request is not allowed.' });
      return;
    }
    const path = req.url.split('?')[0];
    if (path === '/api' || path.startsWith('/api/')) {
      handleApi(req, res, path).catch((err) => {
        log.line(`internal error: ${err.stack ?? err}`);
        if (!res.headersSent) sendJson(res, 500, { ok: false, error: 'The print bridge had an internal error.' });
      });
    } else if (req.method === 'GET' || req.method === 'HEAD') {
      serveStatic(req, res, releaseDir, sendJson).catch(() => res.destroy());
    } else {
      sendJson(res, 405, { ok: false, error: 'Only GET and HEAD are answered here.' });
    }
  });

  limitConnections(server);

  server.on('error', (err) => {
    log.line(`print bridge cannot listen on 127.0.0.1:${settings.port}: ${err.message}`);
    process.exit(1);
  });
  const listen = () => server.listen(settings.port, '127.0.0.1', () => {
    log.line(`print bridge ${version} listening on http://127.0.0.1:${settings.port}/` +
      `${testMode ? ` in test mode (printing into ${join(bridgeDir, 'test-output')})` : ''}` +
      `${process.env.BL_EPOS_ROOT ? `, install root ${process.env.BL_EPOS_ROOT}` : ''}`);
  });
  // The printed jobs are read before the first request can come.
  jobs.load().then(listen);

  let stopping = false;
  const stop = async (why) => {
    if (stopping) return;
    stopping = true;
    log.line(why === 'the update hand-over' ? 'print bridge ending for the update hand-over' : `print bridge stopping (${why})`);
    refusals.flush();
    server.close();
    stopWriters();
    await Promise.race([jobs.flushed(), new Promise((ok) => setTimeout(ok, FLUSH_AT_EXIT_MS))]);
    process.exit(0);
  };
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));
}

startBridge();
