/*
 * Passes the arguments after the program name to the shared Main, and reads the environment from
 * the C library's own array.
 */
#include "internal/procs/testing/child/child.h"

extern char** environ;

namespace bl::testchild {

std::vector<std::string> EnvEntries() {
  std::vector<std::string> v;
  for (char** e = environ; e && *e; ++e) v.emplace_back(*e);
  return v;
}

bool HasConsoleWindow() { return false; }

}  // namespace bl::testchild

int main(int argc, char** argv) { return bl::testchild::Main(std::vector<std::string>(argv + 1, argv + argc)); }
