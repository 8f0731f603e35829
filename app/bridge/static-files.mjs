// The till files that the bridge serves from its release folder, byte for byte:
// exactly index.html, kds.html, manifest.webmanifest, sw.js and config.js, and anything under
// css/, js/ and assets/. Every other path, including the bridge's own scripts, the runtime and
// any path holding "..", gets index.html, so the till page can use its own routes and nothing else
// of the release is ever readable. A permitted file that is missing is a 404, so the installer's
// live check notices it. sw.js and config.js must never be kept by the browser ("no-cache"): the
// service worker and the venue's settings change without the page's address changing.

import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { extname, join } from 'node:path';

const TOP_FILES = new Set(['index.html', 'kds.html', 'manifest.webmanifest', 'sw.js', 'config.js']);
const FOLDERS = ['css/', 'js/', 'assets/'];
const NO_CACHE = new Set(['sw.js', 'config.js']);

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.txt': 'text/plain; charset=utf-8',
};

// servedPath maps the path part of a request address to the release-relative file to send:
// the permitted file itself, or "index.html".
export function servedPath(rawPath) {
  const path = rawPath.split('?')[0].split('#')[0];
  if (path.includes('..')) return 'index.html';
  let rel;
  try {
    rel = decodeURIComponent(path).replace(/^\/+/, '');
  } catch {
    return 'index.html';
  }
  if (rel.includes('..') || rel.includes('\\') || rel.includes('\0') || rel.includes(':')) return 'index.html';
  if (TOP_FILES.has(rel)) return rel;
  const inFolder = FOLDERS.some((f) => rel.startsWith(f) && rel.length > f.length);
  if (!inFolder) return 'index.html';
  const parts = rel.split('/');
  if (parts.some((p) => p === '' || p === '.')) return 'index.html';
  return rel;
}

export function cacheControl(rel) {
  return NO_CACHE.has(rel) ? 'no-cache' : 'public, max-age=60';
}

// serveStatic answers a GET or HEAD for a till file from releaseDir.
export async function serveStatic(req, res, releaseDir, sendJson) {
  const rel = servedPath(req.url);
  const file = join(releaseDir, ...rel.split('/'));
  let info;
  try {
    info = await stat(file);
  } catch {
    info = null;
  }
  if (!info || !info.isFile()) {
    sendJson(res, 404, { ok: false, error: `${rel} was not found` });
    return;
  }
  res.writeHead(200, {
    'Content-Type': TYPES[extname(rel).toLowerCase()] ?? 'application/octet-stream',
    'Content-Length': info.size,
    'Cache-Control': cacheControl(rel),
    'X-Content-Type-Options': 'nosniff',
  });
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  const stream = createReadStream(file);
  stream.on('error', () => res.destroy());
  stream.pipe(res);
}
