#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "internal/procs/testing/child/child.h"
#include "internal/base/utf16.h"

namespace bl::testchild {

std::vector<std::string> EnvEntries() {
  std::vector<std::string> v;
  if (LPWCH block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) v.push_back(Narrow(p));
    FreeEnvironmentStringsW(block);
  }
  return v;
}

bool HasConsoleWindow() { return GetConsoleWindow() != nullptr; }

}  // namespace bl::testchild

// wmain: the arguments exactly as the C runtime splits the command line, in UTF-16, which is
// how the programs this project starts (Node.js, PowerShell) read theirs.
int wmain(int argc, wchar_t** argv) {
  // Byte-exact streams: no "\r\n" for "\n".
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(bl::Narrow(argv[i]));
  return bl::testchild::Main(args);
}
