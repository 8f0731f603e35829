import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync, existsSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { drawIcon } from "../tools/make-icons.mjs";

const app = fileURLToPath(new URL("../../../app/", import.meta.url));
const read = (p) => readFileSync(join(app, p), "utf8");

function walk(dir) {
  return readdirSync(dir).flatMap((n) => {
    const full = join(dir, n);
    return statSync(full).isDirectory() ? walk(full) : [relative(app, full).split("\\").join("/")];
  });
}

/** The files the bridge serves from a release, other than the venue's config.js. */
const served = ["index.html", "kds.html", "manifest.webmanifest", "sw.js", ...["css", "js", "assets"].flatMap((d) => walk(join(app, d)))];
const inServedSet = (p) => ["index.html", "kds.html", "manifest.webmanifest", "sw.js", "config.js"].includes(p) || /^(css|js|assets)\//.test(p);

/** Every address a page, style sheet, script or manifest refers to. */
function references() {
  const refs = [];
  for (const page of ["index.html", "kds.html"]) {
    for (const m of read(page).matchAll(/\s(?:src|href)="([^"]+)"/g)) refs.push([page, m[1]]);
  }
  for (const f of served.filter((p) => p.endsWith(".js"))) {
    for (const m of read(f).matchAll(/^\s*import\s[^"']*["']([^"']+)["']/gm)) {
      const target = new URL(m[1], `http://till/${f}`).pathname;
      refs.push([f, target]);
    }
  }
  for (const f of served.filter((p) => p.endsWith(".css"))) {
    for (const m of read(f).matchAll(/url\(\s*["']?([^"')]+)/g)) if (!m[1].startsWith("data:")) refs.push([f, m[1]]);
  }
  const manifest = JSON.parse(read("manifest.webmanifest"));
  for (const i of [...manifest.icons, ...manifest.shortcuts.flatMap((s) => [{ src: s.url }, ...s.icons])]) refs.push(["manifest.webmanifest", i.src]);
  return refs;
}

test("the pages need nothing outside the files the bridge serves", () => {
  const refs = references();
  assert.ok(refs.length > 20);
  for (const [from, ref] of refs) {
    assert.match(ref, /^\//, `${from}: ${ref} is not an absolute path on the till's own origin`);
    const path = ref.slice(1).split(/[?#]/)[0];
    if (path === "") continue;
    assert.ok(inServedSet(path), `${from}: ${ref} is outside the served set`);
    if (path !== "config.js") assert.ok(existsSync(join(app, path)), `${from}: ${ref} does not exist`);
  }
});

test("the offline copy holds exactly the served files and never config.js or the bridge's answers", () => {
  const sw = read("sw.js");
  const list = JSON.parse(`[${/const SHELL = \[([\s\S]*?)\];/.exec(sw)[1].replace(/,\s*$/, "")}]`);
  const expected = ["/", ...served.filter((p) => p !== "sw.js").map((p) => `/${p}`)];
  assert.deepEqual([...list].sort(), expected.sort());
  assert.ok(!list.includes("/config.js"));
  assert.match(sw, /const NEVER = \(path\) => path === "\/config\.js" \|\| path === "\/sw\.js" \|\| path === "\/api" \|\| path\.startsWith\("\/api\/"\)/);
});

test("the app icons are the drawn ones, at 192 and 512 pixels", () => {
  for (const size of [192, 512]) {
    const file = readFileSync(join(app, "assets", `icon-${size}.png`));
    assert.equal(file.readUInt32BE(16), size, "width");
    assert.equal(file.readUInt32BE(20), size, "height");
    assert.deepEqual(file, drawIcon(size), `icon-${size}.png is what make-icons.mjs draws`);
  }
});
