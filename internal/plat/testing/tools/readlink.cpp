// Prints what a Windows shortcut file holds, read back through the shell's link interface, as
// one JSON object: {"target":..,"args":..,"workDir":..,"icon":..,"iconIndex":N,"description":..}.
// Used by the end-to-end suite to check the shortcuts the installer made. Exit 1 when the file
// cannot be read.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "internal/plat/shell.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bl_readlink FILE.lnk\n");
    return 2;
  }
  auto link = bl::LoadShellLink(argv[1]);
  if (!link) {
    std::fprintf(stderr, "%s\n", link.error().Text().c_str());
    return 1;
  }
  nlohmann::ordered_json j = {{"target", link->target},     {"args", link->args},
                              {"workDir", link->workDir},   {"icon", link->iconPath},
                              {"iconIndex", link->iconIndex}, {"description", link->description}};
  std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  return 0;
}
