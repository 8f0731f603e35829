/*
 * Hands the arguments after the program's name to Main, allowing for an argc of 0.
 */
#include "cmd/launcher/main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return bl::launcher::Main(args);
}
