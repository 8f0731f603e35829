// The final message and the terminal front end, over string streams.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/installer/front.h"
#include "cmd/installer/terminal_front.h"
#include "internal/base/path.h"

namespace bl::installer {
namespace {

using engine::InstallMode;

// BackupDir and LogFile are filled in whatever the outcome, so a message that leaves one out does
// so because FinishMessage chose by OK and Kind, not because the field was empty.
engine::Result result(bool ok, InstallMode mode, std::vector<std::string> warnings = {}, bool rolledBack = false) {
  engine::Result r;
  r.OK = ok;
  r.Kind = mode;
  r.Mode = engine::ModeText(mode);
  r.Plain = ok ? "All done." : "It failed.";
  r.Warnings = std::move(warnings);
  r.RolledBack = rolledBack;
  r.BackupDir = "/r/backups/20260101-120000";
  r.LogFile = "/r/data/logs/install.log";
  return r;
}

// The texts are compared whole, which fixes the order as well as the words: Plain first, then the
// notes in the order given, then either the backup folder or the log folder. No case here gets
// both, since one needs OK and the other needs it false.
TEST(FinishMessage, AddsNotesTheBackupAfterAnUpdateAndTheLogAfterAFailure) {
  const std::string backup = "\n\nA backup of your previous set-up is saved in:\n/r/backups/20260101-120000";
  const std::string log = "\n\nIf you need help, send the file install.log from:\n/r/data/logs/install.log";
  struct Case {
    const char* name;
    engine::Result r;
    std::string want;
  } cases[] = {
      {"new", result(true, InstallMode::New), "All done."},
      {"upgrade", result(true, InstallMode::Upgrade), "All done." + backup},
      {"repair", result(true, InstallMode::Repair), "All done." + backup},
      {"migration", result(true, InstallMode::FromOlderFolder), "All done." + backup},
      // Only a new installation leaves the backup out, whatever the text says.
      {"check", [] { auto r = result(true, InstallMode::Repair); r.Mode = "check:repair"; return r; }(), "All done." + backup},
      {"notes in order", result(true, InstallMode::New, {"one", "two"}), "All done.\n\nNote: one\n\nNote: two"},
      {"notes then backup", result(true, InstallMode::Upgrade, {"w"}), "All done.\n\nNote: w" + backup},
      {"failed", result(false, InstallMode::Upgrade, {}, true), "It failed." + log},
      {"failed with a note", result(false, InstallMode::New, {"w"}), "It failed.\n\nNote: w" + log},
  };
  for (const auto& c : cases) EXPECT_EQ(FinishMessage(c.r), c.want) << c.name;

  // With LogFile empty the whole last paragraph goes, so nobody is told to fetch a file from a
  // blank folder name.
  engine::Result noLog = result(false, InstallMode::New);
  noLog.LogFile.clear();
  EXPECT_EQ(FinishMessage(noLog), "It failed.") << "failed before a log was made: nothing to send";

  // An upgrade would normally name its backup; the empty BackupDir alone suppresses it.
  engine::Result noBackup = result(true, InstallMode::Upgrade);
  noBackup.BackupDir.clear();
  EXPECT_EQ(FinishMessage(noBackup), "All done.");
}

// End of input is not the same as Enter: "\n" means yes, but an empty stream means no, so a run
// with nobody to answer does not go ahead. An unknown answer is asked again: "x\n\n" takes two
// prompts and ends in yes, while "maybe" with nothing after it meets the end of input at the
// second prompt and ends in no.
TEST(TerminalFront, ConfirmReadsOneAnswerEnterMeaningYes) {
  struct Case {
    std::string input;
    bool want;
    int prompts;
  } cases[] = {
      {"\n", true, 1},         {"y\n", true, 1},        {"  YES \n", true, 1}, {"n\n", false, 1},
      {"No\n", false, 1},      {"", false, 1},          {"maybe\nn\n", false, 2},
      {"x\n\n", true, 2},      {"maybe", false, 2},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    auto f = newTerminalFront(false, in, out);
    EXPECT_EQ(f->Confirm(kConfirmText), c.want) << Quote(c.input);
    std::string shown = out.str();
    // rfind with position 0 can match only at the very start, so this checks that the output
    // begins with the full text and its prompt.
    EXPECT_EQ(shown.rfind(std::string(kConfirmText) + " [Y/n] ", 0), 0u) << shown;
    size_t prompts = 0;
    for (size_t at = shown.find("[Y/n]"); at != std::string::npos; at = shown.find("[Y/n]", at + 1)) ++prompts;
    EXPECT_EQ(prompts, size_t(c.prompts)) << Quote(c.input);
  }
}

TEST(TerminalFront, PrintsProgressAsItHappensAndNothingWhenSilent) {
  // Left empty on purpose: in the table above an empty stream answers no, so the true that the
  // silent Confirm returns below cannot have come from reading it.
  std::istringstream in;
  for (bool silent : {false, true}) {
    std::ostringstream out;
    auto f = newTerminalFront(silent, in, out);
    engine::UI* ui = f->UI();
    ASSERT_NE(ui, nullptr);
    ui->Detail("Brightledge EPOS version 0.8.2");
    ui->Step(1, 9, "Checking this computer");
    ui->Detail("This is a new installation.");
    ui->Warn("Google Chrome was not found.");
    ui->Step(9, 9, "Finishing");
    f->Finish(result(true, InstallMode::Upgrade));
    if (silent) {
      EXPECT_EQ(out.str(), "");
      EXPECT_TRUE(f->Confirm(kConfirmText));  // never asked when silent; reads nothing
      EXPECT_EQ(out.str(), "");
      continue;
    }
    // Details and notes are indented under their step, and one blank line sets the final message
    // apart.
    EXPECT_EQ(out.str(),
              "   Brightledge EPOS version 0.8.2\n"
              "Step 1 of 9: Checking this computer\n"
              "   This is a new installation.\n"
              "   Note: Google Chrome was not found.\n"
              "Step 9 of 9: Finishing\n"
              "\n" +
                  FinishMessage(result(true, InstallMode::Upgrade)) + "\n");
  }
}

TEST(ConfirmText, KeepsItsSpokenTail) {
  std::string t = kConfirmText;
  // The length catches a change anywhere in the wording, the next check one in the tail: two line
  // breaks and the nine characters of "Continue?" make 11. The Windows front end searches for that
  // tail to decide where the spoken prompt stops.
  EXPECT_EQ(t.size(), 342u);
  EXPECT_EQ(t.substr(t.size() - 11), "\n\nContinue?");
}

}  // namespace
}  // namespace bl::installer
