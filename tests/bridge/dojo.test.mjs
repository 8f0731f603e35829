import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CardError, CardRelay, matchRoute, PracticeTerminal } from '../../app/bridge/dojo-proxy.mjs';

const live = { useMock: false, apiKey: 'sk_live_secret', softwareHouseId: 'sh-1', resellerId: 'rs-1', apiBase: 'https://api.dojo.tech' };

describe('card relay routes', () => {
  const cases = [
    ['GET', 'terminals', 'terminals'],
    ['POST', 'payment-intents', 'create-intent'],
    ['GET', 'payment-intents/pi_1', 'get-intent'],
    ['POST', 'terminal-sessions', 'create-session'],
    ['GET', 'terminal-sessions/ts_1', 'get-session'],
    ['PUT', 'terminal-sessions/ts_1/cancel', 'cancel-session'],
    ['POST', 'payment-intents/pi_1/refunds', 'refund'],
    ['GET', 'payment-intents/pi_1/refunds', null],
    ['POST', 'payment-intents/../refunds', null],
    ['DELETE', 'terminals', null],
    ['GET', 'payment-intents/../accounts', null],
    ['GET', 'payment-intents/pi_1?x=1', null],
    ['GET', 'refunds', null],
  ];
  for (const [method, route, name] of cases) {
    it(`${method} ${route} is ${name ?? 'not a route'}`, () => assert.equal(matchRoute(method, route)?.name ?? null, name));
  }
});

describe('relaying to the live card service', () => {
  // A relay to the live service that keeps every request it sends and answers each with reply.
  const liveRelay = (reply, status) => {
    const sent = [];
    const fetchFn = async (url, init) => {
      sent.push({ url, init });
      return new Response(JSON.stringify(reply), { status });
    };
    return { sent, relay: new CardRelay({ settingsFn: () => live, fetchFn }) };
  };

  it('adds the key only to the request it sends, and gives the page the service\'s answer', async () => {
    const { sent, relay } = liveRelay({ id: 'pi_9', status: 'Created' }, 201);
    const [status, answer] = await relay.handle('POST', 'payment-intents', { amount: 1250, currency: 'GBP', reference: 'T4' });
    assert.equal(status, 201);
    assert.deepEqual(answer, { ok: true, mock: false, status: 201, data: { id: 'pi_9', status: 'Created' } });
    assert.equal(sent[0].url, 'https://api.dojo.tech/payment-intents');
    assert.equal(sent[0].init.method, 'POST');
    assert.equal(sent[0].init.headers.Authorization, 'Basic sk_live_secret');
    assert.equal(sent[0].init.headers['software-house-id'], 'sh-1');
    assert.equal(sent[0].init.redirect, 'error');
    assert.deepEqual(JSON.parse(sent[0].init.body), { amount: { value: 1250, currencyCode: 'GBP' }, reference: 'T4', captureMode: 'Auto' });
    assert.ok(!JSON.stringify(answer).includes('sk_live_secret'));
  });

  it('sends a refund to the card with its reason and the key that makes a retry harmless', async () => {
    const { sent, relay } = liveRelay({ refundId: 'rfnd_1', message: 'Cold food' }, 200);
    const [status, answer] = await relay.handle('POST', 'payment-intents/pi_9/refunds', { amount: 450, reason: 'Cold food', key: 'refund-0001' });
    assert.equal(status, 200);
    assert.equal(answer.data.refundId, 'rfnd_1');
    assert.equal(sent[0].url, 'https://api.dojo.tech/payment-intents/pi_9/refunds');
    assert.equal(sent[0].init.headers.IdempotencyKey, 'refund-0001');
    assert.deepEqual(JSON.parse(sent[0].init.body), { amount: 450, refundReason: 'Cold food', notes: 'Cold food' });
    for (const bad of [{ amount: 0, key: 'refund-0001' }, { amount: 4.5, key: 'refund-0001' }, { amount: 450, key: 'x' }, { amount: 450 }]) {
      await assert.rejects(relay.handle('POST', 'payment-intents/pi_9/refunds', bad), (err) => err instanceof CardError && err.status === 400);
    }
    assert.equal(sent.length, 1);
  });

  it('uses the practice terminal while useMock is on, even with a key', async () => {
    let called = false;
    const relay = new CardRelay({ settingsFn: () => ({ ...live, useMock: true }), fetchFn: async () => { called = true; } });
    const [, answer] = await relay.handle('GET', 'terminals', {});
    assert.equal(answer.mock, true);
    assert.equal(called, false);
  });

  it('refuses live payments without a key, and reports an unreachable service without details', async () => {
    const noKey = new CardRelay({ settingsFn: () => ({ ...live, apiKey: '' }) });
    await assert.rejects(noKey.handle('GET', 'terminals', {}), (err) => err instanceof CardError && err.status === 503);
    const down = new CardRelay({ settingsFn: () => live, fetchFn: async () => { throw new Error('connect ECONNREFUSED with sk_live_secret'); } });
    await assert.rejects(down.handle('GET', 'terminals', {}), (err) => err.status === 502 && !err.message.includes('sk_live_secret'));
  });
});

describe('the practice terminal', () => {
  const session = (amount) => {
    let now = 0;
    const terminal = new PracticeTerminal({ now: () => now });
    const [, intent] = terminal.handle({ name: 'create-intent' }, { amount });
    const [, s] = terminal.handle({ name: 'create-session' }, { terminalId: 'tm_practice', paymentIntentId: intent.id });
    const at = (ms) => { now = ms; return terminal.handle({ name: 'get-session', id: s.id }, null)[1].status; };
    const cancel = () => terminal.handle({ name: 'cancel-session', id: s.id }, null)[1].status;
    return { at, cancel, terminal, intentId: intent.id, intent: () => terminal.handle({ name: 'get-intent', id: intent.id }, null)[1] };
  };

  it('authorises a payment after it was initiated', () => {
    const s = session(1250);
    assert.deepEqual([s.at(0), s.at(1500), s.at(3000)], ['InitiateRequested', 'Initiated', 'Authorized']);
    assert.equal(s.intent().status, 'Captured');
    assert.equal(s.cancel(), 'Authorized');
  });

  it('declines an amount ending in 99 pence', () => {
    assert.equal(session(1099).at(5000), 'Declined');
  });

  it('refunds a captured payment up to its amount, once per refund key', () => {
    const s = session(1250);
    const refund = (amount, key) => s.terminal.handle({ name: 'refund', id: s.intentId }, { amount, reason: 'Cold', key });
    assert.equal(refund(100, 'refund-0001')[0], 409, 'not before the payment is captured');
    s.at(3000);
    const [status, first] = refund(1000, 'refund-0002');
    assert.equal(status, 200);
    assert.match(first.refundId, /^rfnd_practice_/);
    assert.deepEqual(refund(1000, 'refund-0002'), [200, first], 'the same refund asked again is not paid twice');
    assert.equal(refund(251, 'refund-0003')[0], 400, 'never more than the payment');
    assert.equal(refund(250, 'refund-0003')[0], 200);
  });

  it('can be cancelled before the card is read', () => {
    const s = session(500);
    s.at(500);
    assert.equal(s.cancel(), 'Canceled');
    assert.equal(s.at(10_000), 'Canceled');
  });
});
