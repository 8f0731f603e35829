// A throwaway update service on the loopback address: a fresh Ed25519 key pair, the
// public half written into the scratch release as its update key, and a signed notice
// offering a newer version. Enough for the update screen's check and approval steps; the
// archive itself is never served, so nothing can be installed by accident.

import { generateKeyPairSync, sign } from "node:crypto";
import { writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";

export async function startFeed(install, { version = "0.9.0", buildSeq = 2, notes = "Faster receipts and a clearer kitchen display." } = {}) {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  writeFileSync(join(install.release, "bridge", "update-public.key"), `${raw.toString("base64")}\n`);
  const notice = Buffer.from(
    JSON.stringify({
      product: "Brightledge EPOS",
      version,
      buildSeq,
      archive: `${version}-b${buildSeq}.tar.gz`,
      size: 1024,
      sha256: "0".repeat(64),
      notes,
      publishedAt: "2026-12-30T10:00:00Z",
    }),
  );
  const doc = JSON.stringify({ notice: notice.toString("base64"), signature: sign(null, notice, privateKey).toString("base64") });
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url === "/feed.json") {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(doc);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    url: `http://127.0.0.1:${server.address().port}/feed.json`,
    requests,
    close: () => new Promise((r) => server.close(r)),
  };
}
