// Printer and card-terminal settings of the print bridge, and its version text.
//
// The bridge reads its settings only from its own release folder: the supervisor copies the
// venue's files from the install root's data folder into the release before every start.
//   bridge/bridge.config.json   over bridge/bridge.config.example.json  (the "_examples" key is ignored)
//   bridge/dojo.config.json     over dojo.config.example.json           (the "_notes" key is ignored)
// A venue file's top-level keys replace those of the template. A template or venue file that is not
// a JSON object, or a value of the wrong kind, is an error with a sentence naming the file and key:
// the bridge refuses to start with it rather than print to a guessed printer.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { CODE_PAGES, DEFAULT_CODE_PAGE } from './escpos.mjs';

export const CONNECTION_TYPES = ['tcp', 'windows', 'com', 'file'];
const WINDOWS_METHODS = ['copy', 'spooler'];

export class SettingsError extends Error {}

// Reads one JSON object file. Missing optional files give null; anything unreadable or not an
// object gives a SettingsError.
function readObject(path, name, optional) {
  let text;
  try {
    text = readFileSync(path, 'utf8');
  } catch (err) {
    if (optional && err.code === 'ENOENT') return null;
    throw new SettingsError(`${name} could not be read: ${err.message}`);
  }
  let value;
  try {
    value = JSON.parse(text.replace(/^\uFEFF/, ''));
  } catch (err) {
    throw new SettingsError(`${name} is damaged (not valid JSON): ${err.message}`);
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new SettingsError(`${name} is damaged: it must hold one JSON object`);
  }
  return value;
}

function overlay(template, venue, ignoredKey) {
  const merged = { ...template };
  delete merged[ignoredKey];
  if (venue) {
    for (const [key, value] of Object.entries(venue)) {
      if (key !== ignoredKey) merged[key] = value;
    }
  }
  return merged;
}

const isPort = (v) => Number.isInteger(v) && v >= 1 && v <= 65535;
const isText = (v) => typeof v === 'string' && v.trim() !== '';

function checkConnection(conn, key, where) {
  const fail = (what) => { throw new SettingsError(`${where}: ${key}${what}`); };
  if (conn === null || typeof conn !== 'object' || Array.isArray(conn)) fail(' must be an object');
  if (!CONNECTION_TYPES.includes(conn.type)) fail(`.type must be one of ${CONNECTION_TYPES.join(', ')}`);
  const out = { type: conn.type };
  switch (conn.type) {
    case 'tcp':
      if (!isText(conn.host)) fail('.host must name the printer (address or name)');
      out.host = conn.host.trim();
      out.port = conn.port === undefined ? 9100 : conn.port;
      if (!isPort(out.port)) fail('.port must be a whole number from 1 to 65535');
      break;
    case 'windows':
      out.method = conn.method === undefined ? 'spooler' : conn.method;
      if (!WINDOWS_METHODS.includes(out.method)) fail('.method must be "copy" or "spooler"');
      if (conn.printer !== undefined && !isText(conn.printer)) fail('.printer must be a printer name');
      if (conn.share !== undefined && !isText(conn.share)) fail('.share must be a share such as \\\\localhost\\receipt');
      if (conn.printer === undefined && conn.share === undefined) fail(' needs "printer" or "share"');
      if (conn.printer !== undefined) out.printer = conn.printer.trim();
      if (conn.share !== undefined) out.share = conn.share.trim();
      break;
    case 'com':
      if (!isText(conn.port)) fail('.port must name the serial port, such as "COM3"');
      out.port = conn.port.trim();
      out.baud = conn.baud === undefined ? 9600 : conn.baud;
      if (!Number.isInteger(out.baud) || out.baud < 300 || out.baud > 921600) fail('.baud must be a whole number such as 9600');
      break;
    case 'file':
      if (!isText(conn.path)) fail('.path must name the file to write to');
      out.path = conn.path.trim();
      break;
  }
  // The printer's own code page for £, € and accents (escpos.mjs).
  out.codePage = conn.codePage === undefined ? DEFAULT_CODE_PAGE : conn.codePage;
  if (!Object.hasOwn(CODE_PAGES, String(out.codePage)) || typeof out.codePage !== 'number') {
    fail(`.codePage must be one of ${Object.keys(CODE_PAGES).join(', ')}`);
  }
  return out;
}

// parseFlag reads the values people write for on and off switches in the environment.
export function parseFlag(text, name) {
  const value = String(text).trim().toLowerCase();
  if (['1', 'true', 'yes', 'on'].includes(value)) return true;
  if (['0', 'false', 'no', 'off'].includes(value)) return false;
  throw new SettingsError(`${name} must be 1 or 0 (or true or false), not "${text}"`);
}

// loadBridgeSettings gives the checked printer settings for the bridge in bridgeDir, with the
// environment's BL_BRIDGE_PORT (when a positive number) and BL_DRAWER_KICK applied.
export function loadBridgeSettings(bridgeDir, env = process.env) {
  const template = readObject(join(bridgeDir, 'bridge.config.example.json'), 'bridge.config.example.json', false);
  const venue = readObject(join(bridgeDir, 'bridge.config.json'), 'bridge.config.json', true);
  const merged = overlay(template, venue, '_examples');
  const where = venue ? 'bridge.config.json' : 'bridge.config.example.json';

  const settings = {
    port: merged.port === undefined ? 8787 : merged.port,
    width: merged.width === undefined ? 48 : merged.width,
    drawerKick: merged.drawerKick === undefined ? true : merged.drawerKick,
  };
  if (!isPort(settings.port)) throw new SettingsError(`${where}: port must be a whole number from 1 to 65535`);
  if (!Number.isInteger(settings.width) || settings.width < 16 || settings.width > 96) {
    throw new SettingsError(`${where}: width must be a whole number of characters from 16 to 96`);
  }
  if (typeof settings.drawerKick !== 'boolean') throw new SettingsError(`${where}: drawerKick must be true or false`);
  settings.receipt = checkConnection(merged.receipt, 'receipt', where);
  settings.kitchen = checkConnection(merged.kitchen, 'kitchen', where);

  const envPort = env.BL_BRIDGE_PORT;
  if (envPort !== undefined && /^\s*\d+\s*$/.test(envPort)) {
    const n = Number(envPort);
    if (n > 0) {
      if (!isPort(n)) throw new SettingsError(`BL_BRIDGE_PORT must be a port from 1 to 65535, not ${envPort.trim()}`);
      settings.port = n;
    }
  }
  if (env.BL_DRAWER_KICK !== undefined && env.BL_DRAWER_KICK !== '') {
    settings.drawerKick = parseFlag(env.BL_DRAWER_KICK, 'BL_DRAWER_KICK');
  }
  return settings;
}

// loadDojoSettings is read on every card-terminal request, so an edited file takes effect at once.
// The key stays in this record; nothing that leaves the computer towards the page carries it.
export function loadDojoSettings(bridgeDir) {
  const template = readObject(join(bridgeDir, 'dojo.config.example.json'), 'dojo.config.example.json', false);
  const venue = readObject(join(bridgeDir, 'dojo.config.json'), 'dojo.config.json', true);
  const merged = overlay(template, venue, '_notes');
  const where = venue ? 'dojo.config.json' : 'dojo.config.example.json';
  const text = (key, fallback) => {
    const v = merged[key] === undefined ? fallback : merged[key];
    if (typeof v !== 'string') throw new SettingsError(`${where}: ${key} must be text`);
    return v.trim();
  };
  const useMock = merged.useMock === undefined ? true : merged.useMock;
  if (typeof useMock !== 'boolean') throw new SettingsError(`${where}: useMock must be true or false`);
  const settings = {
    useMock,
    apiKey: text('apiKey', ''),
    softwareHouseId: text('softwareHouseId', ''),
    resellerId: text('resellerId', ''),
    apiBase: text('apiBase', 'https://api.dojo.tech').replace(/\/+$/, ''),
  };
  let base;
  try {
    base = new URL(settings.apiBase);
  } catch {
    throw new SettingsError(`${where}: apiBase is not a web address`);
  }
  if (base.protocol !== 'https:') throw new SettingsError(`${where}: apiBase must be an https address`);
  return settings;
}

// bridgeVersion is the application's version from the release's package.json ("0.8.2").
export function bridgeVersion(releaseDir) {
  try {
    const pkg = JSON.parse(readFileSync(join(releaseDir, 'package.json'), 'utf8'));
    if (typeof pkg.version === 'string' && pkg.version !== '') return pkg.version;
  } catch {
    // An unreadable package description leaves the version unknown; the bridge still runs.
  }
  return 'unknown';
}
