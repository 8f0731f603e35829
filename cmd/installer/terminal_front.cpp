/*
 * Asks the installer's question and prints its progress as plain lines. One object fills both
 * roles: the caller holds it as a Front, and UI() hands out the same object as the engine::UI that
 * receives the steps, details and warnings. The lines pass through one private helper, which is
 * where silence is applied to them.
 */
#include "cmd/installer/terminal_front.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace bl::installer {

namespace {

std::string trimmedLower(std::string s) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  // base() of the reverse search is the place just after the last non-blank, so "yes \r" keeps
  // "yes"; a string of blanks is already empty here.
  s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

class TerminalFront final : public Front, public engine::UI {
 public:
  TerminalFront(bool silent, std::istream& in, std::ostream& out) : silent_(silent), in_(in), out_(out) {}

  bool Confirm(const std::string& text) override {
    if (silent_) return true;
    out_ << text;
    for (bool first = true;; first = false) {
      out_ << (first ? " [Y/n] " : "Please answer y or n. [Y/n] ") << std::flush;
      std::string line;
      if (!std::getline(in_, line)) {
        // The newline ends the line on which the question still stands, as no Enter was typed.
        out_ << "\n" << std::flush;
        return false;
      }
      std::string a = trimmedLower(line);
      if (a.empty() || a == "y" || a == "yes") return true;
      if (a == "n" || a == "no") return false;
    }
  }

  engine::UI* UI() override { return this; }

  void Finish(const engine::Result& r) override {
    line("");  // a blank line before the outcome
    line(FinishMessage(r));
  }

  void Step(int number, int total, const std::string& title) override {
    line("Step " + std::to_string(number) + " of " + std::to_string(total) + ": " + title);
  }
  void Detail(const std::string& text) override { line("   " + text); }
  void Warn(const std::string& text) override { line("   Note: " + text); }

 private:
  void line(const std::string& s) {
    if (silent_) return;
    out_ << s << "\n" << std::flush;
  }

  bool silent_;
  // Held by reference, so both streams must outlive this object.
  std::istream& in_;
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<Front> newTerminalFront(bool silent, std::istream& in, std::ostream& out) {
  return std::make_unique<TerminalFront>(silent, in, out);
}

}  // namespace bl::installer
