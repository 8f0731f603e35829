// The Windows entry (a windowed program: its standard streams are seen only by a caller that
// captures them).
#include "cmd/launcher/main.h"
#include "internal/base/winargs.h"

int wmain(int, wchar_t**) {
  bl::BinaryStdio();
  return bl::launcher::Main(bl::WindowsArgs());
}
