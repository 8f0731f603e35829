/*
 * Passes the arguments after the program name to the shared flow and returns its status.
 */
#include "cmd/installer/main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return bl::installer::Main(args);
}
