// One HTTP(S) GET whose every way of dragging on has an end: a total time limit for the whole
// exchange (redirects included), a minimum rate checked over each window of time, a time limit
// for silence, a limit on the body's bytes (refused as soon as the server announces or sends
// more) and a limit on redirects, each of which the caller must allow. A limit that trips aborts
// the exchange and rejects with a TransferLimit naming which one it was; nothing waits on the
// server after that.

import http from 'node:http';
import https from 'node:https';

export class TransferLimit extends Error {
  // kind: 'total', 'slow', 'idle', 'large', 'redirects', 'status', 'unreachable' or 'interrupted'.
  constructor(kind, message, detail = {}) {
    super(message);
    this.kind = kind;
    Object.assign(this, detail);
  }
}

const REDIRECTS = new Set([301, 302, 303, 307, 308]);

// boundedGet fetches url and hands each body chunk to onChunk (awaited, so a slow consumer holds
// the server back rather than piling chunks up). limits: {totalMs, idleMs, minBytesPerSecond,
// rateWindowMs, maxBytes, maxRedirects}; allowRedirect(next URL) gives the URL to follow or
// throws. Resolves with the final URL once the whole body has arrived.
export async function boundedGet(url, limits, { headers = {}, allowRedirect, onChunk }) {
  const { totalMs, idleMs, minBytesPerSecond, rateWindowMs, maxBytes, maxRedirects } = limits;
  let current = null;
  let tripped = null;
  let windowBytes = 0;
  const trip = (err) => {
    if (tripped) return;
    tripped = err;
    current?.destroy(err);
  };
  let rate = null;
  const total = setTimeout(() => trip(new TransferLimit('total', `took longer than ${totalMs} ms`)), totalMs);
  // The rate counts from the answer's headers on; waiting for an answer at all is what the
  // silence and total limits are for.
  const measureRate = () => {
    rate = setInterval(() => {
      if (windowBytes < (minBytesPerSecond * rateWindowMs) / 1000) {
        trip(new TransferLimit('slow', `less than ${minBytesPerSecond} bytes a second over ${rateWindowMs} ms`));
      }
      windowBytes = 0;
    }, rateWindowMs);
  };

  const respond = (target) => new Promise((resolve, reject) => {
    const lib = target.protocol === 'https:' ? https : http;
    const req = lib.get(target, { timeout: idleMs, headers });
    current = req;
    req.on('response', resolve);
    req.on('timeout', () => trip(new TransferLimit('idle', `silent for ${idleMs} ms`)));
    req.on('error', (err) => reject(err instanceof TransferLimit ? err
      : new TransferLimit('unreachable', err.code ?? err.message)));
    if (tripped) req.destroy(tripped);
  });

  try {
    let target = url;
    let res;
    for (let hops = 0; ; hops++) {
      res = await respond(target);
      current = res;
      if (!REDIRECTS.has(res.statusCode) || !res.headers.location) break;
      res.resume();
      if (hops >= maxRedirects) throw new TransferLimit('redirects', `more than ${maxRedirects} redirects`);
      target = allowRedirect(new URL(res.headers.location, target));
    }
    if (res.statusCode !== 200) {
      res.resume();
      throw new TransferLimit('status', `status ${res.statusCode}`, { status: res.statusCode });
    }
    const announced = Number(res.headers['content-length']);
    if (announced > maxBytes) throw new TransferLimit('large', `${announced} bytes announced`);
    // The server dropping the connection half way is a refusal of its own, not a crash.
    res.on('error', (err) => trip(new TransferLimit('interrupted', err.code ?? err.message)));
    let size = 0;
    measureRate();
    for await (const chunk of res) {
      size += chunk.length;
      windowBytes += chunk.length;
      if (size > maxBytes) throw new TransferLimit('large', `more than ${maxBytes} bytes`);
      await onChunk(chunk);
    }
    // A limit that tripped while the last chunk was being handled still counts.
    if (tripped) throw tripped;
    return target;
  } catch (err) {
    throw tripped ?? err;
  } finally {
    clearTimeout(total);
    clearInterval(rate);
    current?.destroy();
  }
}
