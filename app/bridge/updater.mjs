// Online updates of an installed till, and their hand-over to the launcher's supervisor.
//
// The updater takes part only in an installation made by the installer: BL_EPOS_ROOT names the
// install root and the root holds current.json. A check fetches the signed notice and reports
// whether it is newer (a higher buildSeq) than what is installed. Applying, which needs a
// manager's approval (guard.mjs), then in this order:
//   1. removes data\run\update-result.json (the outcome of the last update);
//   2. fetches and checks the notice again, downloads the archive into data\run\update-staging\
//      with its size and SHA-256 checked (each download within its time, rate and size limits,
//      update-feed.mjs), unpacks it there with the strict reader (tar.mjs) and checks every file
//      against the archive's RELEASE.json;
//   3. makes the dated backup backups\YYYYMMDD-hhmmss\ (copies of data without its top-level run
//      and logs and without browser-profile*, a copy of current.json, BACKUP.json);
//   4. adds a copy of the running release's runtime\node.exe and moves the new release to
//      releases\<version>-b<buildSeq>\;
//   5. writes data\run\update-pending.json, the trial record;
//   6. only then replaces current.json, naming the new release with previous = the old one.
// The bridge then ends itself with exit code 0 (print-bridge.mjs), and the supervisor starts and
// tests the new release. Any refusal or failure before step 6 leaves current.json and the live
// release as they were, and undoes what this attempt had added.
// While a trial record younger than 10 minutes exists (or one whose time cannot be read), no
// update is checked for or applied; a record that does not decode holds updates back only until
// its file is 10 minutes old. The venue's settings files are only ever copied, never edited.

import { readdir, readFile, mkdir, stat, lstat, rm } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { extractTarGz, TarError, unsafeName } from './tar.mjs';
import { ARCHIVE_LIMITS, fetchNotice, download, loadPublicKey, NOTICE_LIMITS, UpdateRefusal } from './update-feed.mjs';
import { atomicWrite, copyChecked, localRfc3339, localStamp, recordText, removeAll, renameRetry, sha256File } from './files.mjs';

export { UpdateRefusal };

export const TRIAL_MESSAGE = 'An update is being tested. Wait for it to finish.';
export const TESTING_STATUS = 'The new version is being restarted and tested.';
const TRIAL_BLOCK_MS = 10 * 60 * 1000;
const RFC3339 = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/i;

async function readJson(path) {
  const text = await readFile(path, 'utf8');
  return JSON.parse(text.replace(/^\uFEFF/, ''));
}

async function exists(path) {
  try {
    await stat(path);
    return true;
  } catch {
    return false;
  }
}

// decodePending reads a trial record as the supervisor does: an object whose text fields are
// strings and whose numbers are 32-bit integers where present, with "from" and "to" set.
// Anything else gives null.
export function decodePending(text) {
  let record;
  try {
    record = JSON.parse(text.replace(/^\uFEFF/, ''));
  } catch {
    return null;
  }
  if (record === null || typeof record !== 'object' || Array.isArray(record)) return null;
  const given = (key) => record[key] !== undefined && record[key] !== null;
  for (const key of ['from', 'to', 'fromVersion', 'toVersion', 'backupDir', 'startedAt']) {
    if (given(key) && typeof record[key] !== 'string') return null;
  }
  for (const key of ['port', 'verifySeconds']) {
    if (given(key) && !(Number.isInteger(record[key]) && record[key] >= -(2 ** 31) && record[key] < 2 ** 31)) return null;
  }
  if (!record.from || !record.to) return null;
  return record;
}

function clampSeconds(value) {
  if (!Number.isFinite(value)) return 40;
  return Math.min(120, Math.max(5, Math.round(value)));
}

export class Updater {
  // root: the install root (BL_EPOS_ROOT) or ''; releaseDir: the running release folder;
  // releaseId: BL_EPOS_RELEASE; port: the bridge's port; log: a function of one line; limits:
  // {notice, archive}, the download limits (update-feed.mjs's defaults unless tests give others).
  constructor({ root, releaseDir, releaseId = '', port, log = () => {}, allowTestFeed = false, approvals, now = () => new Date(),
    limits = { notice: NOTICE_LIMITS, archive: ARCHIVE_LIMITS } }) {
    this.root = root ? resolve(root) : '';
    this.releaseDir = releaseDir;
    this.releaseId = releaseId;
    this.port = port;
    this.log = log;
    this.allowTestFeed = allowTestFeed;
    this.approvals = approvals;
    this.now = now;
    this.limits = limits;
    this.busy = false;
  }

  path(...parts) {
    return join(this.root, ...parts);
  }

  async enabled() {
    return this.root !== '' && exists(this.path('current.json'));
  }

  async installed() {
    let cur;
    try {
      cur = await readJson(this.path('current.json'));
    } catch (err) {
      throw new UpdateRefusal(`This till's record of its installed version cannot be read (${err.code ?? 'damaged'}).`);
    }
    const release = typeof cur?.release === 'string' && cur.release !== '' ? cur.release : this.releaseId;
    if (!release || unsafeName(release)) throw new UpdateRefusal("This till's record of its installed version is not valid.");
    return {
      release,
      appVersion: typeof cur.appVersion === 'string' ? cur.appVersion : '',
      buildSeq: Number.isSafeInteger(cur.buildSeq) ? cur.buildSeq : 0,
      previous: typeof cur.previous === 'string' ? cur.previous : '',
    };
  }

  // settings reads data\updater.json: feedUrl, verifySeconds (5 to 120, 40 by default), managerPin.
  async settings() {
    let s;
    try {
      s = await readJson(this.path('data', 'updater.json'));
    } catch (err) {
      if (err.code === 'ENOENT') return { feedUrl: '', verifySeconds: 40, managerPin: null };
      throw new UpdateRefusal('The update settings (data\\updater.json) are damaged.');
    }
    if (!s || typeof s !== 'object') throw new UpdateRefusal('The update settings (data\\updater.json) are damaged.');
    return {
      feedUrl: typeof s.feedUrl === 'string' ? s.feedUrl.trim() : '',
      verifySeconds: s.verifySeconds === undefined ? 40 : clampSeconds(Number(s.verifySeconds)),
      managerPin: s.managerPin ?? null,
    };
  }

  // trial tells whether an update is on trial: null, or {blocking, record}. A record that
  // decodes holds updates back while its startedAt is under 10 minutes old or cannot be read.
  // One that does not decode is never acted on by the supervisor, so nothing would ever remove
  // it: it holds updates back only until its file is 10 minutes old.
  async trial() {
    const path = this.path('data', 'run', 'update-pending.json');
    let text;
    let written;
    try {
      written = (await stat(path)).mtimeMs;
      text = await readFile(path, 'utf8');
    } catch {
      return null;
    }
    const record = decodePending(text);
    const now = this.now().getTime();
    if (record === null) return { blocking: now - written < TRIAL_BLOCK_MS, record };
    const startedAt = typeof record.startedAt === 'string' && RFC3339.test(record.startedAt) ? Date.parse(record.startedAt) : NaN;
    return { blocking: Number.isNaN(startedAt) || now - startedAt < TRIAL_BLOCK_MS, record };
  }

  async lastResult() {
    try {
      const result = await readJson(this.path('data', 'run', 'update-result.json'));
      return result && typeof result.at === 'string' && result.at !== '' ? result : null;
    } catch {
      return null;
    }
  }

  async status() {
    if (!(await this.enabled())) {
      return { ok: true, enabled: false, message: 'Online updates are available only on a till set up by the Brightledge EPOS installer.' };
    }
    const answer = { ok: true, enabled: true };
    try {
      answer.installed = await this.installed();
      const s = await this.settings();
      answer.feedSet = s.feedUrl !== '';
      answer.managerPinSet = s.managerPin !== null;
    } catch (err) {
      if (!(err instanceof UpdateRefusal)) throw err;
      answer.problem = err.message;
    }
    const trial = await this.trial();
    answer.testing = trial !== null;
    if (trial) {
      answer.testingMessage = TESTING_STATUS;
      answer.trialBlocks = trial.blocking;
    }
    answer.lastCheck = await readJson(this.path('data', 'run', 'updater-state.json')).catch(() => null);
    answer.lastResult = await this.lastResult();
    return answer;
  }

  async refuseDuringTrial() {
    const trial = await this.trial();
    if (trial?.blocking) throw new UpdateRefusal(TRIAL_MESSAGE);
  }

  async ensureEnabled() {
    if (!(await this.enabled())) throw new UpdateRefusal('Online updates are available only on a till set up by the Brightledge EPOS installer.');
  }

  // managerPin gives the PIN setting that approvals are checked against (null when none is set).
  async managerPin() {
    await this.ensureEnabled();
    return (await this.settings()).managerPin;
  }

  // newerNotice fetches the notice and checks its signature and the release it names.
  async newerNotice(settings) {
    if (settings.feedUrl === '') throw new UpdateRefusal('No update address is set on this till (feedUrl in data\\updater.json).');
    const key = loadPublicKey(join(this.releaseDir, 'bridge', 'update-public.key'));
    const notice = await fetchNotice(settings.feedUrl, key, this.allowTestFeed, this.limits.notice);
    if (unsafeName(notice.releaseId)) throw new UpdateRefusal('The update notice names a release that cannot be installed.');
    return notice;
  }

  async writeState(installed, notice, message) {
    const state = {
      checkedAt: this.now().toISOString(),
      installed: { release: installed.release, appVersion: installed.appVersion, buildSeq: installed.buildSeq },
      found: notice ? { version: notice.version, buildSeq: notice.buildSeq, notes: notice.notes, publishedAt: notice.publishedAt } : null,
      newer: notice ? notice.buildSeq > installed.buildSeq : false,
      message,
    };
    await atomicWrite(this.path('data', 'run', 'updater-state.json'), recordText(state)).catch((err) => {
      this.log(`updater: could not record the check: ${err.message}`);
    });
  }

  // check answers the update screen's question "is there a newer version?".
  async check() {
    await this.ensureEnabled();
    await this.refuseDuringTrial();
    const installed = await this.installed();
    const settings = await this.settings();
    let notice;
    try {
      notice = await this.newerNotice(settings);
    } catch (err) {
      if (err instanceof UpdateRefusal) await this.writeState(installed, null, err.message);
      throw err;
    }
    const newer = notice.buildSeq > installed.buildSeq;
    const message = newer ? `Version ${notice.version} is available.` : `This till already has the newest version (${installed.appVersion || installed.release}).`;
    await this.writeState(installed, notice, message);
    this.log(`updater: checked: installed ${installed.release}, offered ${notice.releaseId}${newer ? ' (newer)' : ''}`);
    return { ok: true, available: newer, installed, version: notice.version, buildSeq: notice.buildSeq, notes: notice.notes, message };
  }

  // apply prepares the update and switches current.json; print-bridge.mjs then ends the process.
  async apply(approvalToken) {
    if (this.busy) throw new UpdateRefusal('An update is already being prepared.');
    this.busy = true;
    try {
      return await this.applyOnce(approvalToken);
    } finally {
      this.busy = false;
    }
  }

  async applyOnce(approvalToken) {
    await this.ensureEnabled();
    await this.refuseDuringTrial();
    const settings = await this.settings();
    if (settings.managerPin === null) throw new UpdateRefusal('Updates cannot be approved on this till because no manager PIN has been set. Ask Brightledge support to set one.');
    if (!this.approvals.take(approvalToken)) throw new UpdateRefusal('A manager must approve the update first (the approval lasts two minutes).');
    const installed = await this.installed();
    const runtime = await this.runningRuntime();

    await rm(this.path('data', 'run', 'update-result.json'), { force: true });
    const staging = this.path('data', 'run', 'update-staging');
    await removeAll(staging);
    await mkdir(staging, { recursive: true });
    const undo = [];
    try {
      const notice = await this.newerNotice(settings);
      if (notice.buildSeq <= installed.buildSeq) {
        throw new UpdateRefusal(`This till already has the newest version (${installed.appVersion || installed.release}).`);
      }
      this.log(`updater: preparing ${notice.releaseId} (installed ${installed.release})`);
      const archive = join(staging, 'update.tar.gz');
      await download(notice, archive, this.allowTestFeed, this.limits.archive);
      const unpacked = join(staging, 'release');
      await mkdir(unpacked);
      let files;
      try {
        files = await extractTarGz(archive, unpacked);
      } catch (err) {
        if (err instanceof TarError) throw new UpdateRefusal(`The update archive is not safe to unpack: ${err.message}.`);
        throw err;
      }
      const release = await checkRelease(unpacked, files, notice);

      const target = this.path('releases', notice.releaseId);
      if (notice.releaseId === installed.release || notice.releaseId === installed.previous) {
        throw new UpdateRefusal('The update names a release that is already installed.');
      }
      const backupDir = await this.backup(installed, notice);
      undo.push(() => removeAll(backupDir));

      await copyChecked(runtime.path, join(unpacked, 'runtime', runtime.name));
      await removeAll(target);
      await mkdir(this.path('releases'), { recursive: true });
      await renameRetry(unpacked, target);
      undo.push(() => removeAll(target));

      const pendingPath = this.path('data', 'run', 'update-pending.json');
      await atomicWrite(pendingPath, recordText({
        from: installed.release,
        to: notice.releaseId,
        fromVersion: installed.appVersion,
        toVersion: release.appVersion,
        backupDir,
        startedAt: this.now().toISOString(),
        port: this.port,
        verifySeconds: settings.verifySeconds,
      }));
      undo.push(() => rm(pendingPath, { force: true }));

      await atomicWrite(this.path('current.json'), recordText({
        release: notice.releaseId,
        appVersion: release.appVersion,
        buildSeq: release.buildSeq,
        previous: installed.release,
        installedAt: this.now().toISOString(),
      }));
      undo.length = 0;
      await removeAll(staging).catch(() => {});
      await this.writeState(installed, notice, `Switched to version ${notice.version}; it is being restarted and tested.`);
      this.log(`updater: switched to ${notice.releaseId} (backup ${backupDir}); handing over to the supervisor`);
      return { ok: true, switching: true, from: installed.release, to: notice.releaseId, version: notice.version,
        message: `Version ${notice.version} is being started and tested. The till will be back in a moment.` };
    } catch (err) {
      for (const step of undo.reverse()) await step().catch(() => {});
      await removeAll(staging).catch(() => {});
      this.log(`updater: update refused: ${err.message}`);
      throw err;
    }
  }

  // runningRuntime is the Node.js program of the running release that the new release gets.
  async runningRuntime() {
    for (const name of ['node.exe', 'node']) {
      const path = join(this.releaseDir, 'runtime', name);
      if (await exists(path)) return { path, name };
    }
    throw new UpdateRefusal('The running version has no runtime folder to pass on to the update.');
  }

  // backup copies data (without run, logs and browser-profile*) and current.json, each copy
  // checked, and describes them in BACKUP.json, written last.
  async backup(installed, notice) {
    const dir = this.path('backups', localStamp(this.now()));
    await mkdir(this.path('backups'), { recursive: true });
    try {
      await mkdir(dir);
    } catch (err) {
      throw new Error(`could not create the backup folder ${dir}: ${err.message}`);
    }
    const files = {};
    const walk = async (rel) => {
      const entries = await readdir(this.path('data', ...rel), { withFileTypes: true });
      entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      for (const entry of entries) {
        if (rel.length === 0 && (entry.name === 'run' || entry.name === 'logs' || entry.name.startsWith('browser-profile'))) continue;
        const parts = [...rel, entry.name];
        if (entry.isDirectory()) await walk(parts);
        else if (entry.isFile()) {
          files[`data/${parts.join('/')}`] = await copyChecked(this.path('data', ...parts), join(dir, 'data', ...parts));
        }
      }
    };
    if (await exists(this.path('data'))) await walk([]);
    files['current.json'] = await copyChecked(this.path('current.json'), join(dir, 'current.json'));
    const sorted = Object.fromEntries(Object.entries(files).sort(([a], [b]) => Buffer.compare(Buffer.from(a), Buffer.from(b))));
    await atomicWrite(join(dir, 'BACKUP.json'), recordText({
      created: localRfc3339(this.now()),
      mode: 'online update',
      from: installed.release,
      to: notice.releaseId,
      files: sorted,
    }));
    return dir;
  }
}

// checkRelease reads the unpacked RELEASE.json and checks every unpacked file against it:
// each listed file present with its size and digest, nothing unlisted, no runtime of its own.
export async function checkRelease(dir, files, notice) {
  const fail = (what) => new UpdateRefusal(`The update archive did not pass its check: ${what}.`);
  let release;
  try {
    release = await readJson(join(dir, 'RELEASE.json'));
  } catch {
    throw fail('its RELEASE.json is missing or damaged');
  }
  if (release?.product !== 'Brightledge EPOS') throw fail('RELEASE.json is for another product');
  if (release.buildId !== notice.releaseId || release.buildSeq !== notice.buildSeq || release.appVersion !== notice.version) {
    throw fail('RELEASE.json describes another build than the notice');
  }
  if (!Array.isArray(release.files) || release.files.length === 0) throw fail('RELEASE.json lists no files');
  const listed = new Map();
  for (const entry of release.files) {
    if (typeof entry?.path !== 'string' || unsafeName(entry.path)) throw fail(`RELEASE.json lists an unsafe path ${JSON.stringify(entry?.path)}`);
    if (!Number.isSafeInteger(entry.size) || entry.size < 0 || typeof entry.sha256 !== 'string' || !/^[0-9a-f]{64}$/.test(entry.sha256)) {
      throw fail(`RELEASE.json's entry for ${entry.path} is not valid`);
    }
    if (!entry.path.startsWith('runtime/')) listed.set(entry.path, entry);
  }
  if (!listed.has('bridge/print-bridge.mjs') || !listed.has('index.html')) throw fail('it does not hold the till and its print bridge');
  for (const file of files) {
    if (file === 'RELEASE.json') continue;
    if (file.startsWith('runtime/')) throw fail('it carries a runtime of its own');
    if (!listed.has(file)) throw fail(`${file} is not listed in RELEASE.json`);
  }
  for (const [path, entry] of listed) {
    const full = join(dir, ...path.split('/'));
    let actual;
    try {
      if (!(await lstat(full)).isFile()) throw new Error('not a file');
      actual = await sha256File(full);
    } catch {
      throw fail(`${path} is missing`);
    }
    if (actual.size !== entry.size || actual.sha256 !== entry.sha256) throw fail(`${path} does not match its checksum`);
  }
  return release;
}
