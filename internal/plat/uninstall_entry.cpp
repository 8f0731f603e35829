/*
 * Handles the till's entry in the list of installed programs as plain data: a list of named
 * values, each a text or a 32-bit number. WindowsUninstallValues builds that list, and
 * EntryValuesJson and EntryValuesFrom carry it to JSON and back, the reader refusing what the
 * writer would not produce. WriteEntrySave and ReadEntrySave keep one entry, or null, in a file of
 * a given folder. The entry itself is written through Platform.
 */
#include "internal/plat/uninstall_entry.h"

#include "internal/base/atomic.h"
#include "internal/base/clock.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/file.h"
#include "internal/core/manifest.h"
#include "internal/procs/cmdline.h"

namespace bl {

std::vector<EntryValue> WindowsUninstallValues(const std::string& root, const std::string& exe,
                                               const UninstallInfo& info, const std::string& installDate) {
  // These two helpers fill exactly one of text and number, the rule EntryValuesFrom checks when it
  // reads values back.
  auto text = [](const char* name, std::string v) { return EntryValue{name, std::move(v), std::nullopt}; };
  auto number = [](const char* name, uint32_t v) { return EntryValue{name, std::nullopt, v}; };
  // Apps & features starts these as they stand: the program always in quotes.
  const std::string uninstall = "\"" + exe + "\" uninstall --root " + QuoteWindowsArg(root);
  // The value holds 32 bits, so a larger size is capped: 5000000000 KB becomes 4294967295, where a
  // bare cast would wrap to 705032704.
  const uint64_t kb = info.sizeKB > UINT32_MAX ? UINT32_MAX : info.sizeKB;
  return {
      text("DisplayName", kProduct),
      text("DisplayVersion", info.version),
      text("ReleaseId", info.release),
      text("Publisher", kPublisher),
      text("InstallLocation", root),
      text("DisplayIcon", exe + ",0"),
      number("EstimatedSize", static_cast<uint32_t>(kb)),
      text("UninstallString", uninstall),
      text("QuietUninstallString", uninstall + " --silent"),
      text("InstallDate", installDate),
      number("NoModify", 1),
      number("NoRepair", 1),
  };
}

Json EntryValuesJson(const std::vector<EntryValue>& values) {
  Json list = Json::array();
  for (const auto& v : values) {
    Json one = Json::object();
    one["name"] = v.name;
    // The kind that is not set is left out rather than written as null, because the reader tells
    // the kinds apart by which key is present.
    if (v.text) one["text"] = *v.text;
    if (v.number) one["number"] = *v.number;
    list.push_back(std::move(one));
  }
  Json out = Json::object();
  out["values"] = std::move(list);
  return out;
}

Result<std::vector<EntryValue>> EntryValuesFrom(const Json& j) {
  const Json* list = j.is_object() && j.contains("values") ? &j.at("values") : nullptr;
  if (!list || !list->is_array()) return Fail("uninstall entry: no list of values");
  std::vector<EntryValue> out;
  for (const auto& one : *list) {
    EntryValue v;
    Decoder d(one, "uninstall entry value");
    std::string text;
    int64_t number = -1;
    d.Str("name", v.name).Str("text", text).Int64("number", number);
    if (auto ok = d.Done(); !ok) return Fail(ok.error());
    if (v.name.empty()) return Fail("uninstall entry value without a name");
    // Presence of the key decides, not the content, so an empty text is still a text value.
    if (one.contains("text")) v.text = text;
    if (one.contains("number")) {
      // Checked before the cast, which would turn 4294967296 into 0.
      if (number < 0 || number > UINT32_MAX) return Fail("uninstall entry value " + v.name + ": number out of range");
      v.number = static_cast<uint32_t>(number);
    }
    // Equal means both kinds or neither; either way the value is refused.
    if (v.text.has_value() == v.number.has_value()) return Fail("uninstall entry value " + v.name + ": not one kind");
    out.push_back(std::move(v));
  }
  return out;
}

Result<void> WriteEntrySave(const std::string& folder, const Json& entryOrNull) {
  if (auto made = MkdirAll(folder); !made) return made;
  Json save = Json::object();
  // A null entry is stored too, which keeps "saved, and there was no entry" apart from "nothing
  // saved".
  save["entry"] = entryOrNull;
  return AtomicWrite(Join(folder, kUninstallSaveFile), DumpIndented(save), 0644);
}

Result<EntrySave> ReadEntrySave(const std::string& folder) {
  const std::string file = Join(folder, kUninstallSaveFile);
  // No file is a normal answer, the default EntrySave. A file that cannot be read or parsed is an
  // error, so a damaged save is not taken for a missing one.
  if (!Exists(file)) return EntrySave{};
  auto text = ReadAll(file);
  if (!text) return Fail(text.error());
  auto parsed = ParseJSON(*text);
  if (!parsed) return Fail(parsed.error().Wrap(file));
  if (!parsed->is_object() || !parsed->contains("entry")) return Fail(file + ": no entry");
  return EntrySave{true, parsed->at("entry")};
}

Result<void> RefreshUninstallEntry(Platform& plat, const Layout& l, const UninstallInfo& info) {
  auto names = UninstallEntryNames(l);
  if (!names) return Fail(names.error());
  // Not naming this installation counts as success and writes nothing, so an entry that belongs to
  // another root is left alone.
  if (!*names) return Ok();
  return plat.WriteUninstallEntry(l, info);
}

// The date part of the local run stamp (YYYYMMDD-hhmmss).
std::string InstallDateToday() { return LocalRunStamp().substr(0, 8); }

}  // namespace bl
