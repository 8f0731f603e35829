// A throwaway update service for the update screen: a fresh key pair, the public half written
// into the scratch release as its update key, and a signed notice offering a newer version.
// Enough for the screen's check and approval steps; the archive itself is never served, so
// nothing can be installed by accident.

import { signNotice } from "../../../tools/publish-update.mjs";
import { feedServer, put, updateKeys } from "../../lib/bridge.mjs";

export async function startFeed(t, install, { version = "0.9.0", buildSeq = 2, notes = "Faster receipts and a clearer kitchen display." } = {}) {
  const keys = await updateKeys(t);
  await put(install.release, "bridge/update-public.key", keys.publicKeyText);
  const feed = await feedServer(t);
  feed.serve(signNotice({
    product: "Brightledge EPOS",
    version,
    buildSeq,
    archive: `${version}-b${buildSeq}.tar.gz`,
    size: 1024,
    sha256: "0".repeat(64),
    notes,
    publishedAt: "2026-12-30T10:00:00Z",
  }, keys.privateKey));
  return feed;
}
