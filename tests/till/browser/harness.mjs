// Test harness: a scratch release folder made from app/, the real print bridge started on
// it in test mode, and headless Chromium from the system driven by playwright-core.

import { spawn, execFileSync } from "node:child_process";
import { cpSync, copyFileSync, mkdtempSync, mkdirSync, readdirSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, dirname, delimiter } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const appDir = fileURLToPath(new URL("../../../app/", import.meta.url));

/** A free loopback port, asked of the system. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/**
 * A scratch install: root/ with data/ and current.json, and root/releases/<id>/ holding a
 * copy of app/ with config.js made from the template, as the installer would place it.
 * edits(configText) may change the settings text.
 */
export function makeInstall({ releaseId = "0.8.2-b1", appVersion = "0.8.2", buildSeq = 1, config = (t) => t } = {}) {
  const root = mkdtempSync(join(process.env.TMPDIR ?? tmpdir(), "bl-till-"));
  const release = join(root, "releases", releaseId);
  mkdirSync(release, { recursive: true });
  cpSync(appDir, release, {
    recursive: true,
    filter: (src) => !/[\\/](test-output|logs|node_modules)([\\/]|$)/.test(src.slice(appDir.length - 1)),
  });
  writeFileSync(join(release, "config.js"), config(readFileSync(join(appDir, "config.example.js"), "utf8")));
  mkdirSync(join(root, "data", "run"), { recursive: true });
  writeFileSync(join(root, "current.json"), JSON.stringify({ release: releaseId, appVersion, buildSeq, installedAt: "2026-12-20T09:00:00Z" }, null, 2));
  return { root, release, releaseId, cleanup: () => rmSync(root, { recursive: true, force: true }) };
}

/** Starts the print bridge of a release in test mode; resolves once it answers. */
export async function startBridge(install, { env = {}, port: wanted } = {}) {
  const port = wanted ?? (await freePort());
  const child = spawn(process.execPath, ["bridge/print-bridge.mjs", "--test"], {
    cwd: install.release,
    env: { ...process.env, BL_BRIDGE_PORT: String(port), BL_EPOS_ROOT: install.root, BL_EPOS_RELEASE: install.releaseId, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      const r = await fetch(`${base}/api/health`);
      if (r.ok) break;
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null || i > 200) throw new Error(`the print bridge did not start:\n${output}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    port,
    base,
    output: () => output,
    async stop() {
      if (child.exitCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

/** Print jobs the bridge wrote in test mode, oldest first: [{ name, target, bytes }]. */
export function printJobs(install) {
  const dir = join(install.release, "bridge", "test-output");
  let names = [];
  try {
    names = readdirSync(dir).sort();
  } catch {
    return [];
  }
  return names.map((name) => ({ name, target: name.replace(/^\d+-|\.bin$/g, ""), bytes: readFileSync(join(dir, name)) }));
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      try {
        execFileSync(join(dir, name), ["--version"], { stdio: "ignore" });
        return join(dir, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error("Chromium was not found on PATH (Debian package chromium)");
}

export async function launchBrowser() {
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage"];
  // Chromium's sandbox cannot start for root; an ordinary user keeps it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

/** Where screenshots go: outside the repository. */
export function screenshotDir() {
  const dir = process.env.TILL_SCREENSHOTS ?? join(process.env.TMPDIR ?? tmpdir(), "brightledge-till-screenshots");
  mkdirSync(dir, { recursive: true });
  return dir;
}
