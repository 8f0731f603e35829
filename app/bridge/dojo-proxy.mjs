// Relays card-terminal requests from the till page to the Dojo service, or to a built-in practice
// terminal, so that the venue's Dojo key stays on this computer: the page talks only to the
// bridge, the bridge adds the key, and neither the key nor the headers that carry it are ever sent
// back to the page or written to the log.
//
// The page calls /api/card/<route>; only these routes exist, each the same route of the Dojo API:
//   GET  terminals                         the venue's terminals
//   POST payment-intents                   {"amount": 1250, "currency": "GBP", "reference": "T3-0042"}
//   GET  payment-intents/<id>
//   POST terminal-sessions                 {"terminalId": "...", "paymentIntentId": "..."}
//   GET  terminal-sessions/<id>            poll until status is Authorized, Declined, Canceled...
//   PUT  terminal-sessions/<id>/cancel
//   POST payment-intents/<id>/refunds      {"amount": 450, "reason": "Cold food", "key": "<refund id>"}: money back
//                                          to the card that paid, without the card; key makes a retry harmless
// The answer to the page is {"ok": <2xx>, "mock": <practice terminal>, "status": <code>, "data": <Dojo's JSON>}.
// The live service is used only when dojo.config.json has an apiKey and useMock is false.

import { randomBytes } from 'node:crypto';

const DOJO_VERSION = '2024-02-05';
const RELAY_TIMEOUT_MS = 20_000;
const ID = '[A-Za-z0-9_-]{1,100}';
const ROUTES = [
  { method: 'GET', pattern: new RegExp('^terminals$'), name: 'terminals' },
  { method: 'POST', pattern: new RegExp('^payment-intents$'), name: 'create-intent' },
  { method: 'GET', pattern: new RegExp(`^payment-intents/(${ID})$`), name: 'get-intent' },
  { method: 'POST', pattern: new RegExp('^terminal-sessions$'), name: 'create-session' },
  { method: 'GET', pattern: new RegExp(`^terminal-sessions/(${ID})$`), name: 'get-session' },
  { method: 'PUT', pattern: new RegExp(`^terminal-sessions/(${ID})/cancel$`), name: 'cancel-session' },
  { method: 'POST', pattern: new RegExp(`^payment-intents/(${ID})/refunds$`), name: 'refund' },
];

export class CardError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export function matchRoute(method, route) {
  for (const r of ROUTES) {
    const m = r.pattern.exec(route);
    if (m && r.method === method) return { name: r.name, id: m[1] };
  }
  return null;
}

// A payment and a refund take their amount by the same rule.
function checkAmount(body) {
  if (!body || !Number.isInteger(body.amount) || body.amount < 1 || body.amount > 10_000_000) {
    throw new CardError(400, 'amount must be a whole number of pence above 0');
  }
  return body.amount;
}

function checkIntentRequest(body) {
  const amount = checkAmount(body);
  const currency = body.currency === undefined ? 'GBP' : body.currency;
  if (typeof currency !== 'string' || !/^[A-Z]{3}$/.test(currency)) throw new CardError(400, 'currency must be a code such as GBP');
  const reference = body.reference === undefined ? '' : body.reference;
  if (typeof reference !== 'string' || reference.length > 100) throw new CardError(400, 'reference must be text of at most 100 characters');
  return { amount, currency, reference };
}

function checkSessionRequest(body) {
  const ok = (v) => typeof v === 'string' && new RegExp(`^${ID}$`).test(v);
  if (!body || !ok(body.terminalId) || !ok(body.paymentIntentId)) {
    throw new CardError(400, 'terminalId and paymentIntentId are needed');
  }
  return { terminalId: body.terminalId, paymentIntentId: body.paymentIntentId };
}

function checkRefundRequest(body) {
  const amount = checkAmount(body);
  const reason = body.reason === undefined ? '' : body.reason;
  if (typeof reason !== 'string' || reason.length > 200) throw new CardError(400, 'reason must be text of at most 200 characters');
  if (typeof body.key !== 'string' || !/^[A-Za-z0-9_-]{8,64}$/.test(body.key)) throw new CardError(400, 'key must name the refund (8 to 64 letters, digits, - or _)');
  return { amount, reason, key: body.key };
}

// PracticeTerminal behaves like the Dojo service for training and tests. A session moves from
// InitiateRequested to Initiated after 1 s and ends after 3 s: Authorized, or Declined when the
// amount ends in 99 pence, so staff can practise a declined card.
export class PracticeTerminal {
  constructor({ now = () => Date.now() } = {}) {
    this.now = now;
    this.intents = new Map();
    this.sessions = new Map();
    this.refunds = new Map();
  }

  id(prefix) {
    return `${prefix}_practice_${randomBytes(6).toString('hex')}`;
  }

  sessionView(s) {
    const age = this.now() - s.createdAt;
    let status = s.finalStatus ?? (age < 1000 ? 'InitiateRequested' : age < 3000 ? 'Initiated' : s.outcome);
    if (status === 'Authorized' || status === 'Declined') s.finalStatus = status;
    const intent = this.intents.get(s.paymentIntentId);
    if (status === 'Authorized' && intent) intent.status = 'Captured';
    return { id: s.id, terminalId: s.terminalId, status, details: { sale: { paymentIntentId: s.paymentIntentId } } };
  }

  handle(route, body) {
    switch (route.name) {
      case 'terminals':
        return [200, [{ terminalId: 'tm_practice', status: 'Available', properties: { name: 'Practice terminal' } }]];
      case 'create-intent': {
        const req = checkIntentRequest(body);
        const intent = { id: this.id('pi'), status: 'Created', reference: req.reference,
          amount: { value: req.amount, currencyCode: req.currency } };
        this.intents.set(intent.id, intent);
        return [201, intent];
      }
      case 'get-intent': {
        const intent = this.intents.get(route.id);
        return intent ? [200, intent] : [404, { message: 'no such payment intent' }];
      }
      case 'create-session': {
        const req = checkSessionRequest(body);
        const intent = this.intents.get(req.paymentIntentId);
        if (!intent) return [404, { message: 'no such payment intent' }];
        if (req.terminalId !== 'tm_practice') return [404, { message: 'no such terminal' }];
        const s = { id: this.id('ts'), ...req, createdAt: this.now(), finalStatus: null,
          outcome: intent.amount.value % 100 === 99 ? 'Declined' : 'Authorized' };
        this.sessions.set(s.id, s);
        return [201, this.sessionView(s)];
      }
      case 'get-session': {
        const s = this.sessions.get(route.id);
        return s ? [200, this.sessionView(s)] : [404, { message: 'no such terminal session' }];
      }
      case 'cancel-session': {
        const s = this.sessions.get(route.id);
        if (!s) return [404, { message: 'no such terminal session' }];
        const view = this.sessionView(s);
        if (view.status !== 'Authorized' && view.status !== 'Declined') s.finalStatus = 'Canceled';
        return [200, this.sessionView(s)];
      }
      case 'refund': {
        const req = checkRefundRequest(body);
        const intent = this.intents.get(route.id);
        if (!intent) return [404, { message: 'no such payment intent' }];
        const before = this.refunds.get(req.key);
        if (before) return [200, before.answer];
        if (intent.status !== 'Captured') return [409, { message: 'only a captured payment can be refunded' }];
        const refunded = [...this.refunds.values()].filter((r) => r.intent === intent.id).reduce((sum, r) => sum + r.amount, 0);
        if (refunded + req.amount > intent.amount.value) return [400, { message: 'the refunds would be more than the payment' }];
        const answer = { refundId: this.id('rfnd'), message: req.reason };
        this.refunds.set(req.key, { intent: intent.id, amount: req.amount, answer });
        return [200, answer];
      }
    }
    return [404, { message: 'no such route' }];
  }
}

// dojoRequest builds the request to the live service for one route; the key goes into the
// Authorization header only.
export function dojoRequest(settings, route, body) {
  let path;
  let payload;
  let extra = {};
  switch (route.name) {
    case 'terminals': path = 'terminals'; break;
    case 'create-intent': {
      const req = checkIntentRequest(body);
      path = 'payment-intents';
      payload = { amount: { value: req.amount, currencyCode: req.currency }, reference: req.reference, captureMode: 'Auto' };
      break;
    }
    case 'get-intent': path = `payment-intents/${route.id}`; break;
    case 'create-session': {
      const req = checkSessionRequest(body);
      path = 'terminal-sessions';
      payload = { terminalId: req.terminalId, details: { sessionType: 'Sale', sale: { paymentIntentId: req.paymentIntentId } } };
      break;
    }
    case 'get-session': path = `terminal-sessions/${route.id}`; break;
    case 'cancel-session': path = `terminal-sessions/${route.id}/cancel`; break;
    case 'refund': {
      const req = checkRefundRequest(body);
      path = `payment-intents/${route.id}/refunds`;
      payload = { amount: req.amount, refundReason: req.reason, notes: req.reason };
      extra = { IdempotencyKey: req.key };
      break;
    }
  }
  const headers = { Authorization: `Basic ${settings.apiKey}`, version: DOJO_VERSION, Accept: 'application/json', ...extra };
  if (settings.softwareHouseId) headers['software-house-id'] = settings.softwareHouseId;
  if (settings.resellerId) headers['reseller-id'] = settings.resellerId;
  if (payload !== undefined) headers['Content-Type'] = 'application/json';
  return {
    url: `${settings.apiBase}/${path}`,
    init: { method: route.method ?? undefined, headers, body: payload === undefined ? undefined : JSON.stringify(payload) },
  };
}

// CardRelay answers one /api/card/ request. settingsFn reads dojo.config.json afresh each time.
export class CardRelay {
  constructor({ settingsFn, fetchFn = globalThis.fetch, practice = new PracticeTerminal() }) {
    this.settingsFn = settingsFn;
    this.fetchFn = fetchFn;
    this.practice = practice;
  }

  status() {
    const s = this.settingsFn();
    return { ok: true, mock: s.useMock || s.apiKey === '', liveReady: !s.useMock && s.apiKey !== '' };
  }

  // handle gives [httpStatus, answer] for the page.
  async handle(method, route, body) {
    const settings = this.settingsFn();
    const matched = matchRoute(method, route);
    if (!matched) throw new CardError(404, `there is no card route ${method} ${route}`);
    matched.method = method;
    if (settings.useMock) {
      const [status, data] = this.practice.handle(matched, body);
      return [status, { ok: status < 300, mock: true, status, data }];
    }
    if (settings.apiKey === '') {
      throw new CardError(503, 'Card payments are not set up on this till: the Dojo key is missing from dojo.config.json.');
    }
    const { url, init } = dojoRequest(settings, matched, body);
    let answer;
    try {
      answer = await this.fetchFn(url, { ...init, redirect: 'error', signal: AbortSignal.timeout(RELAY_TIMEOUT_MS) });
    } catch (err) {
      throw new CardError(502, `The card service could not be reached (${err.name === 'TimeoutError' ? 'no answer in time' : 'connection failed'}).`);
    }
    const text = await answer.text();
    let data = null;
    try {
      data = text === '' ? null : JSON.parse(text);
    } catch {
      data = { message: 'the card service sent an answer that is not JSON' };
    }
    return [answer.status, { ok: answer.status < 300, mock: false, status: answer.status, data }];
  }
}
