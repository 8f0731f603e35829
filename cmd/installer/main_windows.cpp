// The Windows entry: the arguments come from the wide command line, converted to UTF-8, so
// that a root with any characters survives. Standard output and error are binary, so that a
// line break is one "\n" as on every system (they are seen only by a caller that captures
// them: this is a windowed program).
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include "cmd/installer/main.h"
#include "internal/core/wstr.h"

int wmain(int, wchar_t**) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  int argc = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; i++) args.push_back(bl::Narrow(argv[i]));
    LocalFree(argv);
  }
  return bl::installer::Main(args);
}
