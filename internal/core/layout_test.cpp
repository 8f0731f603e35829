/*
 * Checks Layout's paths from one table: a row pairs a call with the path expected below the root,
 * and both tests walk it, one with an absolute root and one with an empty root. Expected paths go
 * through native first, so the same rows hold for either separator. A Layout method is covered
 * here only once it has a row in kOps.
 */
#include <gtest/gtest.h>

#include <functional>

#include "internal/core/layout.h"
#include "internal/base/path.h"

namespace bl {
namespace {

// Expected paths are written with '/' and compared in the native form.
std::string native(std::string p) {
  // p is a private copy. With a backslash as PathSep, "data/run" becomes "data\run"; with '/'
  // nothing changes.
  for (char& c : p)
    if (c == '/') c = PathSep();
  return p;
}

struct Op {
  const char* name;
  // Wrapping the call lets methods with and without an argument share one table.
  std::function<std::string(const Layout&)> call;
  const char* rel;
};

const Op kOps[] = {
    {"Releases", [](const Layout& l) { return l.Releases(); }, "releases"},
    {"Release", [](const Layout& l) { return l.Release("0.8.2-b2026122002"); }, "releases/0.8.2-b2026122002"},
    {"Backups", [](const Layout& l) { return l.Backups(); }, "backups"},
    {"Bin", [](const Layout& l) { return l.Bin(); }, "bin"},
    {"LauncherPath", [](const Layout& l) { return l.LauncherPath("brightledge-epos.exe"); },
     "bin/brightledge-epos.exe"},
    {"CurrentFile", [](const Layout& l) { return l.CurrentFile(); }, "current.json"},
    {"Data", [](const Layout& l) { return l.Data(); }, "data"},
    {"StateFile", [](const Layout& l) { return l.StateFile(); }, "data/state.json"},
    {"Run", [](const Layout& l) { return l.Run(); }, "data/run"},
    {"JournalFile", [](const Layout& l) { return l.JournalFile(); }, "data/run/upgrade.journal.json"},
    {"StopFile", [](const Layout& l) { return l.StopFile(); }, "data/run/stop-request"},
    {"StatusFile", [](const Layout& l) { return l.StatusFile(); }, "data/run/status.json"},
    {"PendingFile", [](const Layout& l) { return l.PendingFile(); }, "data/run/update-pending.json"},
    {"ResultFile", [](const Layout& l) { return l.ResultFile(); }, "data/run/update-result.json"},
    {"Logs", [](const Layout& l) { return l.Logs(); }, "data/logs"},
    {"InstallLog", [](const Layout& l) { return l.InstallLog(); }, "data/logs/install.log"},
    {"InstallResult", [](const Layout& l) { return l.InstallResult(); }, "data/logs/install-result.json"},
    {"BridgeLog", [](const Layout& l) { return l.BridgeLog(); }, "data/logs/bridge.log"},
};

TEST(Layout, EveryPathUnderTheRootWithOrWithoutTrailingSeparator) {
  const bool windows = PathSep() == '\\';
  const std::string root = windows ? "C:\\Till" : "/srv/till";
  // Zero, one and two trailing separators must give the same paths, so the expectation is built
  // from root, not from given.
  for (const std::string& given : {root, root + PathSep(), root + PathSep() + PathSep()}) {
    Layout l{given};
    for (const Op& op : kOps)
      EXPECT_EQ(op.call(l), root + PathSep() + native(op.rel)) << op.name << " with root " << given;
  }
}

TEST(Layout, EmptyRootGivesPathsRelativeToTheWorkingFolder) {
  Layout l{};
  // With no root there must be no leading separator: "releases", not "/releases".
  for (const Op& op : kOps) EXPECT_EQ(op.call(l), native(op.rel)) << op.name;
}

}  // namespace
}  // namespace bl
