// The Windows entry (a windowed program: its standard streams are seen only by a caller that
// captures them).
#include "cmd/installer/main.h"
#include "internal/base/winargs.h"

int wmain(int, wchar_t**) {
  bl::BinaryStdio();
  return bl::installer::Main(bl::WindowsArgs());
}
