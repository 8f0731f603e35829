import { test } from "node:test";
import assert from "node:assert/strict";
import { updateView, NOT_UNDONE_ADVICE, TESTING_TITLE } from "../../../app/js/update-view.js";

const installed = { release: "0.8.2-b1", appVersion: "0.8.2", buildSeq: 1, previous: "" };
const base = { ok: true, enabled: true, installed, feedSet: true, managerPinSet: true, testing: false, lastCheck: null, lastResult: null };

test("the update screen's model", async (t) => {
  await t.test("a till not set up by the installer offers nothing", () => {
    const v = updateView({ ok: true, enabled: false, message: "Online updates are available only on a till set up by the Brightledge EPOS installer." });
    assert.deepEqual([v.enabled, v.canCheck, v.canApply], [false, false, false]);
    assert.match(v.note, /set up by the Brightledge EPOS installer/);
  });

  await t.test("the last result as the supervisor wrote it", () => {
    for (const [result, tone, title, advice] of [
      [{ ok: true, rolledBack: false, fromVersion: "0.8.1", toVersion: "0.8.2", message: "Updated to version 0.8.2. The new version was started and checked.", at: "2026-12-23T09:15:02.5Z" }, "good", "The last update was installed", ""],
      [{ ok: false, rolledBack: true, fromVersion: "0.8.2", toVersion: "0.8.3", message: "The update did not pass its checks, so your previous version was put back. Your settings were not changed.", at: "2026-12-23T09:15:02Z" }, "bad", "The last update was put back", ""],
      [{ ok: false, rolledBack: true, fromVersion: "0.8.2", toVersion: "0.8.3", message: "The update did not pass its checks and the previous version was put back, but one setting file needs a look: copy failed", at: "2026-12-23T09:15:02Z" }, "bad", "The last update was put back", ""],
      // The previous version's folder was gone: nothing was put back and the new version runs on.
      [{ ok: false, rolledBack: false, fromVersion: "0.8.2", toVersion: "0.8.3", message: "The update did not pass its checks, but the previous version could not be put back, so the new version is still in use: the previous version is no longer on this computer", at: "2026-12-23T09:15:02Z" }, "bad", "The last update failed its test and could not be undone", NOT_UNDONE_ADVICE],
    ]) {
      const v = updateView({ ...base, lastResult: result });
      assert.equal(v.result.tone, tone);
      assert.equal(v.result.title, title);
      assert.equal(v.result.advice, advice);
      assert.doesNotMatch(`${v.result.title} ${v.result.advice}`, result.rolledBack ? /could not be undone/ : /was put back/);
      assert.equal(v.result.message, result.message, "the supervisor's sentence is shown as written");
      assert.equal(v.result.versions, `${result.fromVersion} → ${result.toVersion}`);
      assert.match(v.result.at, /2026/);
    }
    assert.equal(updateView(base).result, null);
  });

  await t.test("an update found by a check, now or earlier", () => {
    const found = { version: "0.9.0", buildSeq: 2, notes: "New", publishedAt: "" };
    const remembered = updateView({ ...base, lastCheck: { checkedAt: "2026-12-30T10:00:00Z", found, newer: true, message: "Version 0.9.0 is available." } });
    assert.deepEqual(remembered.available, { version: "0.9.0", notes: "New" });
    assert.equal(remembered.canApply, true);
    const upToDate = updateView({ ...base, lastCheck: { checkedAt: "2026-12-30T10:00:00Z", found, newer: false, message: "This till already has the newest version (0.9.0)." } });
    assert.equal(upToDate.available, null);
    assert.equal(upToDate.canApply, false);
    const fresh = updateView(base, { ok: true, available: false, message: "This till already has the newest version (0.8.2)." });
    assert.deepEqual([fresh.available, fresh.check.text], [null, "This till already has the newest version (0.8.2)."]);
  });

  await t.test("a trial under way blocks checking and installing", () => {
    const v = updateView({ ...base, testing: true, testingMessage: "The new version is being restarted and tested.", lastCheck: { checkedAt: "", found: { version: "0.9.0" }, newer: true } });
    assert.equal(TESTING_TITLE, "An update is being tested");
    assert.deepEqual([v.testing, v.canCheck, v.canApply, v.available], [true, false, false, null]);
    assert.equal(v.testingText, "The new version is being restarted and tested.");
    const held = updateView({ ...base, testing: true, trialBlocks: true, testingMessage: "The new version is being restarted and tested." });
    assert.deepEqual([held.testing, held.canCheck], [true, false]);
  });

  await t.test("a trial record left behind that no longer holds updates back", () => {
    const found = { version: "0.9.0", buildSeq: 2, notes: "", publishedAt: "" };
    const v = updateView({ ...base, testing: true, trialBlocks: false, testingMessage: "The new version is being restarted and tested.",
      lastCheck: { checkedAt: "2026-12-30T10:00:00Z", found, newer: true, message: "Version 0.9.0 is available." } });
    assert.deepEqual([v.testing, v.canCheck, v.canApply, v.available?.version], [false, true, true, "0.9.0"]);
  });

  await t.test("no manager PIN set, or a problem with the settings", () => {
    assert.match(updateView({ ...base, managerPinSet: false }).pinNote, /No manager PIN is set/);
    assert.equal(updateView(base).pinNote, "");
    const v = updateView({ ...base, problem: "The update settings (data\\updater.json) are damaged." });
    assert.deepEqual([v.canCheck, v.note], [false, "The update settings (data\\updater.json) are damaged."]);
  });
});
