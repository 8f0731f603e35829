/*
 * Splits the process's wide command line into UTF-8 arguments, and switches the output streams to
 * binary mode.
 */
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "internal/base/winargs.h"
#include "internal/base/utf16.h"

namespace bl {

std::vector<std::string> WindowsArgs() {
  std::vector<std::string> args;
  int argc = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; i++) args.push_back(Narrow(argv[i]));
    // One block holds the array and its strings, so one call frees both.
    LocalFree(argv);
  }
  return args;
}

void BinaryStdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace bl
