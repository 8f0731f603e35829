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
//   POST /api/print        {target, layout} target "receipt" or "kitchen"; layout as in escpos.mjs
//   POST /api/print/test   {target}         a short test page on that printer
//   POST /api/drawer       {}               the cash-drawer pulse through the receipt printer
//   GET  /api/card/status                   {ok, mock, liveReady}
//   *    /api/card/<route>                  card-terminal relay (dojo-proxy.mjs)
//   GET  /api/update/status                 what is installed, trial, last check and last result
//   POST /api/update/check   {}             {ok, available, version, buildSeq, notes, message}
//   POST /api/update/approve {pin}          {ok, approval, expiresInSeconds}
//   POST /api/update/apply   {approval}     {ok, switching, from, to, version, message}; the bridge then ends
// A refused or failed request answers {ok: false, error: "<sentence for staff>"}.

import http from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bridgeVersion, loadBridgeSettings, loadDojoSettings, parseFlag, SettingsError } from './config.mjs';
import { CardError, CardRelay } from './dojo-proxy.mjs';
import { drawerPulseBytes, LayoutError, receiptBytes } from './escpos.mjs';
import { ApprovalError, Approvals, requestRefusal } from './guard.mjs';
import { BridgeLog } from './log.mjs';
import { sendToPrinter, TestOutput } from './printers.mjs';
import { serveStatic } from './static-files.mjs';
import { UpdateRefusal, Updater } from './updater.mjs';

const bridgeDir = dirname(fileURLToPath(import.meta.url));
const releaseDir = dirname(bridgeDir);
const BODY_LIMIT = 1024 * 1024;
const EXIT_AFTER_SWITCH_MS = 700;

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
  const approvals = new Approvals();
  const updater = new Updater({
    root: process.env.BL_EPOS_ROOT ?? '',
    releaseDir,
    releaseId: process.env.BL_EPOS_RELEASE ?? '',
    port: settings.port,
    log: (line) => log.line(line),
    allowTestFeed,
    approvals,
  });
  const state = { printed: 0, lastError: null };

  const deliver = async (target, conn, bytes) => {
    if (testOutput) {
      const file = await testOutput.write(target, bytes);
      log.line(`test mode: ${target} job of ${bytes.length} bytes written to ${file}`);
    } else {
      try {
        await sendToPrinter(conn, bytes, bridgeDir);
      } catch (err) {
        throw new RequestError(502, `The ${target === 'kitchen' ? 'kitchen' : 'receipt'} printer could not be used: ${err.message}`);
      }
      log.line(`${target} job of ${bytes.length} bytes sent (${conn.type})`);
    }
    state.printed += 1;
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
      const bytes = receiptBytes(body.layout, { width: settings.width, drawerKick: settings.drawerKick && body.target === 'receipt' });
      await deliver(body.target, conn, bytes);
      return [200, { ok: true, bytes: bytes.length }];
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
      const bytes = receiptBytes(layout, { width: settings.width });
      await deliver(body.target, conn, bytes);
      return [200, { ok: true, bytes: bytes.length }];
    },
    'POST /api/drawer': async () => {
      if (!settings.drawerKick) throw new RequestError(409, 'The cash drawer is switched off in the printer settings.');
      await deliver('drawer', settings.receipt, drawerPulseBytes());
      return [200, { ok: true }];
    },
    'GET /api/card/status': async () => [200, card.status()],
    'GET /api/update/status': async () => [200, await updater.status()],
    'POST /api/update/check': async () => [200, await updater.check()],
    'POST /api/update/approve': async (body) => {
      const { token, expiresAt } = approvals.issue(body.pin, await updater.managerPin());
      log.line('updater: a manager approved an update');
      return [200, { ok: true, approval: token, expiresInSeconds: Math.round((expiresAt - Date.now()) / 1000) }];
    },
    'POST /api/update/apply': async (body, res) => {
      const result = await updater.apply(body.approval);
      // current.json names the new release now, so the process ends whether or not the page
      // is still there to read the answer ('close' follows the answer or a dropped connection).
      res.once('close', () => {
        setTimeout(() => {
          log.line('print bridge ending for the update hand-over');
          server.close();
          process.exit(0);
        }, EXIT_AFTER_SWITCH_MS);
      });
      return [200, result];
    },
  };

  const failureStatus = (err) => {
    if (err instanceof RequestError || err instanceof CardError) return err.status;
    if (err instanceof LayoutError) return 400;
    if (err instanceof ApprovalError) return 403;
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
    const counts = key !== 'GET /api/health' && key !== 'GET /api/update/status' && key !== 'GET /api/card/status';
    try {
      const body = req.method === 'POST' || req.method === 'PUT' ? await readBody(req) : {};
      const [status, answer] = handler ? await handler(body, res) : await card.handle(req.method, cardRoute, body);
      if (counts) state.lastError = answer.ok === false ? `${key}: status ${status}` : null;
      sendJson(res, status, answer);
    } catch (err) {
      const status = failureStatus(err);
      const message = status === 500 ? `The print bridge could not do this: ${err.message}` : err.message;
      if (counts) state.lastError = message;
      log.line(`${key} failed: ${message}`);
      if (!res.headersSent) sendJson(res, status, { ok: false, error: message });
    }
  };

  const server = http.createServer((req, res) => {
    const refusal = requestRefusal(req.method, req.headers, settings.port);
    if (refusal) {
      log.line(`refused ${req.method} ${req.url.slice(0, 200)}: ${refusal}`);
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

  server.on('error', (err) => {
    log.line(`print bridge cannot listen on 127.0.0.1:${settings.port}: ${err.message}`);
    process.exit(1);
  });
  server.listen(settings.port, '127.0.0.1', () => {
    log.line(`print bridge ${version} listening on http://127.0.0.1:${settings.port}/` +
      `${testMode ? ` in test mode (printing into ${join(bridgeDir, 'test-output')})` : ''}` +
      `${process.env.BL_EPOS_ROOT ? `, install root ${process.env.BL_EPOS_ROOT}` : ''}`);
  });
  const stop = (signal) => {
    log.line(`print bridge stopping (${signal})`);
    server.close();
    process.exit(0);
  };
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));
}

startBridge();
