// The updater against an update service that stalls, trickles, redirects and sends more than it
// may: every attempt ends within its limits with a plain sentence, the live release and the venue's
// files stay exactly as they were, nothing appears beside the install root, and the next attempt
// is accepted.

import assert from 'node:assert/strict';
import { readdir, rename } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Approvals } from '../../app/bridge/guard.mjs';
import { UpdateRefusal, Updater } from '../../app/bridge/updater.mjs';
import { signNotice } from '../../tools/publish-update.mjs';
import { api, freePort, scope, snapshot, startBridge, tempDir, waitFor } from './helpers.mjs';
import { answers, hostileFeed } from './hostile-feed.mjs';
import { buildUpdate, craftedUpdate, makeInstall, OLD, PIN } from './update-fixtures.mjs';

// Short limits, so that each refusal comes within a few seconds; far enough apart that the one
// each case is about trips first even on a busy machine.
const LIMITS = {
  notice: { totalMs: 2000, idleMs: 800, minBytesPerSecond: 200, rateWindowMs: 400, maxRedirects: 3 },
  archive: { totalMs: 2000, idleMs: 800, minBytesPerSecond: 2000, rateWindowMs: 400, maxRedirects: 3 },
};
// Far beyond any limit above: reaching it means the attempt did not end.
const NEVER_MS = 20_000;

function within(promise, ms) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the update attempt had not ended after ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// An install root inside a scratch parent folder of its own, so that anything written beside the
// root shows.
async function isolatedInstall(t, feedUrl) {
  const parent = await tempDir(t, 'bl-parent-');
  const made = await makeInstall(t, { feedUrl });
  const root = join(parent, 'root');
  await rename(made.root, root);
  return { ...made, parent, root, live: join(root, 'releases', OLD.release) };
}

describe('update attempts against a feed that misbehaves', () => {
  const t = scope();
  after(t.run);
  let feed;
  let install;
  let updater;
  let approvals;
  let good;

  before(async () => {
    feed = await hostileFeed(t);
    install = await isolatedInstall(t, feed.url);
    good = await buildUpdate(t, install, { version: '0.9.0', buildSeq: 2026123101 });
    approvals = new Approvals();
    updater = new Updater({
      root: install.root, releaseDir: install.live, releaseId: OLD.release, port: 8787, allowTestFeed: true, approvals, limits: LIMITS,
    });
  });

  const token = async () => (await approvals.issue(PIN, await updater.managerPin())).token;
  const notice = (fields) => JSON.stringify(signNotice({ ...good.notice, ...fields }, install.privateKey));
  const goodAnswers = () => ({
    '/feed/notice.json': answers.ok(JSON.stringify(good.doc)),
    [`/feed/${good.archiveName}`]: answers.ok(good.archive),
  });
  const noticeThen = (archiveAnswer, fields = {}) => ({
    '/feed/notice.json': answers.ok(notice(fields)),
    [`/feed/${good.archiveName}`]: archiveAnswer,
  });

  // The attempt ends with the sentence, and leaves the root, and the folder around it, as they were.
  async function assertEndsRefused(attempt, sentence) {
    const rootBefore = await snapshot(install.root, ['data/run/updater-state.json']);
    const err = await within(attempt().then(() => null, (e) => e), NEVER_MS);
    assert.ok(err instanceof UpdateRefusal, `refused with a sentence, not ${err}`);
    assert.match(err.message, sentence);
    assert.deepEqual(await snapshot(install.root, ['data/run/updater-state.json']), rootBefore);
    assert.deepEqual(await readdir(install.parent), ['root']);
    assert.equal(updater.busy, false);
    assert.ok(await waitFor(() => feed.openConnections() === 0, { timeoutMs: NEVER_MS }), 'the till let go of the update service');
  }

  const apply = async () => updater.apply(await token());
  const check = () => updater.check();
  const other = (path) => `http://127.0.0.1:${new URL(feed.base).port}${path}`;
  const hops = (n, last) => Object.fromEntries(Array.from({ length: n }, (_, i) => [i === 0 ? '/feed/notice.json' : `/hop/${i}`,
    answers.redirect(i + 1 < n ? other(`/hop/${i + 1}`) : last)]));

  const cases = [
    // the notice
    ['a notice that never comes', check, () => ({ '/feed/notice.json': answers.silent() }), /did not answer in time/],
    ['a notice whose headers trickle in', apply, () => ({ '/feed/notice.json': answers.trickledHead(100) }), /took longer than 2 seconds to send the update notice/],
    ['a notice that stops half way', apply, () => ({ '/feed/notice.json': answers.stallMidway(2000) }), /sent the update notice too slowly/],
    ['a notice that trickles', check, () => ({ '/feed/notice.json': answers.drip(2000, 1, 20) }), /sent the update notice too slowly/],
    ['a notice that comes steadily but too long', apply, () => ({ '/feed/notice.json': answers.drip(60_000, 200, 50) }), /took longer than 2 seconds to send the update notice/],
    ['a notice that never ends', apply, () => ({ '/feed/notice.json': answers.endless() }), /notice is too large/],
    ['a notice announced larger than allowed', apply, () => ({ '/feed/notice.json': answers.announcesTooMuch() }), /notice is too large/],
    ['more than 3 redirects', check, () => hops(4, other('/feed/notice.json')), /more than 3 times/],
    ['a redirect to https', apply, () => ({ '/feed/notice.json': answers.redirect('https://127.0.0.1:1/notice.json') }),
      /address it may not use \(https:\/\/127\.0\.0\.1:1\)/],
    ['a redirect to another host', apply, () => ({ '/feed/notice.json': answers.redirect('http://192.0.2.1/notice.json', '307 Temporary Redirect') }),
      /address it may not use \(http:\/\/192\.0\.2\.1\)/],
    ['a redirect to another scheme', check, () => ({ '/feed/notice.json': answers.redirect('file:///etc/passwd', '301 Moved Permanently') }),
      /address it may not use \(file:/],
    // the archive
    ['an archive that never comes', apply, () => noticeThen(answers.silent()), /did not answer in time/],
    ['an archive that stops half way', apply, () => noticeThen(answers.stallMidway(good.notice.size)), /update downloaded too slowly/],
    ['an archive that trickles', apply, () => noticeThen(answers.drip(good.notice.size, 1, 20)), /update downloaded too slowly/],
    ['an archive that comes steadily but too long', apply, () => noticeThen(answers.drip(500_000, 2000, 50), { size: 500_000 }),
      /update took longer than 2 seconds to download/],
    ['an archive that never ends', apply, () => noticeThen(answers.endless()), /not the file that was announced/],
    ['an archive announced larger than the notice says', apply, () => noticeThen(answers.announcesTooMuch()), /not the file that was announced/],
    ['an archive redirected to https', apply, () => noticeThen(answers.redirect('https://127.0.0.1:1/a.tar.gz')), /address it may not use \(https:/],
  ];
  for (const [name, attempt, table, sentence] of cases) {
    it(`ends the attempt on ${name}`, async () => {
      feed.answer(table());
      await assertEndsRefused(attempt, sentence);
    });
  }

  it('follows up to 3 redirects of the same kind', async () => {
    feed.answer({ ...hops(3, other('/feed/real.json')), '/feed/real.json': answers.ok(JSON.stringify(good.doc)) });
    const res = await within(updater.check(), NEVER_MS);
    assert.deepEqual([res.available, res.version], [true, '0.9.0']);
  });

  it('refuses a second update while one is being prepared, and accepts the next once it has ended', async () => {
    feed.answer(noticeThen(answers.silent()));
    const first = apply().then(() => null, (e) => e);
    assert.ok(await waitFor(() => feed.openConnections() > 0, { timeoutMs: NEVER_MS }));
    await assert.rejects(apply(), /An update is already being prepared\./);
    assert.match((await within(first, NEVER_MS)).message, /did not answer in time/);

    feed.answer(goodAnswers());
    const res = await within(apply(), NEVER_MS);
    assert.deepEqual([res.switching, res.to], [true, good.notice.version + '-b' + good.notice.buildSeq]);
    assert.deepEqual(await readdir(install.parent), ['root']);
  });
});

describe('a trickling feed through the running bridge, with the limits it ships with', () => {
  const t = scope();
  after(t.run);

  it('answers the till page with a sentence and takes the next request', { timeout: 120_000 }, async () => {
    const feed = await hostileFeed(t);
    const install = await isolatedInstall(t, feed.url);
    const bridge = await startBridge(t, install.live, {
      port: await freePort(),
      env: { BL_EPOS_ROOT: install.root, BL_EPOS_RELEASE: OLD.release, BL_EPOS_ALLOW_TEST_FEED: '1' },
    });
    const approve = async () => (await api(bridge.port, 'POST', '/api/update/approve', { pin: PIN })).data.approval;
    const rootBefore = await snapshot(install.root, [`releases/${OLD.release}/bridge/logs`]);

    // One byte every 5 seconds: no silence long enough for the idle limit, never finished.
    feed.answer({ '/feed/notice.json': answers.drip(600, 1, 5000) });
    const res = await within(api(bridge.port, 'POST', '/api/update/apply', { approval: await approve() }), 90_000);
    assert.equal(res.status, 409);
    assert.deepEqual([res.data.ok, res.data.error],
      [false, 'The update service sent the update notice too slowly, so the till stopped waiting. Try again later.']);
    assert.deepEqual(await snapshot(install.root, [`releases/${OLD.release}/bridge/logs`]), rootBefore);
    assert.deepEqual(await readdir(install.parent), ['root']);

    // The next request is taken: it gets as far as the notice, which offers nothing newer.
    const same = craftedUpdate(install, [], { version: OLD.appVersion, buildSeq: OLD.buildSeq });
    feed.answer({ '/feed/notice.json': answers.ok(JSON.stringify(same.doc)) });
    const next = await api(bridge.port, 'POST', '/api/update/apply', { approval: await approve() });
    assert.match(next.data.error, /already has the newest version/);
    assert.deepEqual(await snapshot(install.root, [`releases/${OLD.release}/bridge/logs`]), rootBefore);
  });
});
