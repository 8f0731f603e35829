// Test helper: the uninstall entry as this system holds it, read independently of the code
// under test, and a scope in which the tests may change it.
//  Windows: the values of HKEY_CURRENT_USER\<kUninstallKey>, one "name=value" line each
//  (numbers in decimal), in the key's order; the scope removes the key before and after.
//  Linux: the text of <applications>/brightledge-epos-uninstall.desktop; the scope moves
//  HOME into a scratch folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace bl::testing {

// nullopt: there is no entry.
std::optional<std::string> EntryNow();

class EntryScope {
 public:
  EntryScope();
  ~EntryScope();
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace bl::testing
