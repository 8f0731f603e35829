/*
 * Turns an install run's journal into JSON text and back. Encoding checks nothing and leaves out
 * the previous release and the older folder when there is none. Decoding reads the plain fields
 * first, then the nested record and the list, and puts each name that stands for a folder entry
 * through the same check. The caller gets a whole journal or an error, never a half-filled one.
 */
#include "internal/engine/journal.h"

#include "internal/base/fsutil.h"
#include "internal/base/json.h"
#include "internal/base/path.h"

namespace bl {

Result<void> SafeName(const std::string& name) {
  if (auto ok = SafeRel(name); !ok) return ok;
  // SafeRel lets a path such as "js/app.js" pass, so the separator is refused here: "a/b" would
  // name something deeper than one entry.
  if (name.find('/') != std::string::npos) return Fail("unsafe path " + Quote(name));
  return Ok();
}

namespace {

Result<void> plainName(const std::string& what, const std::string& name) {
  if (auto ok = SafeName(name); !ok) return Fail(ok.error().Wrap(what));
  return Ok();
}

}  // namespace

std::string EncodeJournal(const Journal& j) {
  Json o = Json::object();
  o["stamp"] = j.Stamp;
  o["mode"] = j.Mode;
  o["newRelease"] = j.NewRelease;
  o["backupDir"] = j.BackupDir;
  if (j.Prev) o["previous"] = CurrentJson(*j.Prev);
  if (!j.LegacyDir.empty()) o["olderFolder"] = j.LegacyDir;
  o["rootExisted"] = j.RootExisted;
  o["browserProfile"] = j.Profile;
  o["port"] = j.Port;
  Json before = Json::array();
  for (const auto& n : j.DataBefore) before.push_back(n);
  o["dataBefore"] = std::move(before);
  return DumpIndented(o);
}

Result<Journal> DecodeJournal(std::string_view text) {
  auto parsed = ParseJSON(text);
  if (!parsed) return Fail(parsed.error().Wrap("journal"));
  const Json& o = *parsed;
  Journal j;
  Decoder d(o, "journal");
  d.Str("stamp", j.Stamp)
      .Str("mode", j.Mode)
      .Str("newRelease", j.NewRelease)
      .Str("backupDir", j.BackupDir)
      .Str("olderFolder", j.LegacyDir)
      .Bool("rootExisted", j.RootExisted)
      .Str("browserProfile", j.Profile)
      .Int32("port", j.Port);
  // Null when the key is absent. A journal without dataBefore still decodes, with an empty list.
  const Json* prev = d.Member("previous");
  const Json* before = d.Member("dataBefore");
  if (auto ok = d.Done(); !ok) return Fail(ok.error());

  if (prev) {
    auto c = CurrentFromJson(*prev);
    if (!c) return Fail(c.error().Wrap("journal: previous"));
    if (auto ok = plainName("journal: previous release", c->Release); !ok) return Fail(ok.error());
    j.Prev = std::move(*c);
  }
  if (before) {
    if (!before->is_array()) return Fail("journal: dataBefore is not a list");
    for (const auto& n : *before) {
      if (!n.is_string()) return Fail("journal: dataBefore holds a value that is not a name");
      std::string name = n.get<std::string>();
      if (auto ok = plainName("journal: dataBefore", name); !ok) return Fail(ok.error());
      j.DataBefore.push_back(std::move(name));
    }
  }
  if (auto ok = plainName("journal: newRelease", j.NewRelease); !ok) return Fail(ok.error());
  // Only emptiness is checked: this is a full path, so the rule for plain names cannot apply to
  // it.
  if (j.BackupDir.empty()) return Fail("journal: no backupDir");
  return j;
}

}  // namespace bl
