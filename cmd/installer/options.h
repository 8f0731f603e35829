// The installer's command line.
//
// Options take one or two leading dashes (-silent, --silent). A text or integer option takes
// its value from the next argument or from "=value"; a flag is set by its name alone or by
// "=true", cleared by "=false". Parsing stops at the first argument that is not an option
// ("--" alone is consumed and also stops it); what follows is ignored. "/S" (either case) is
// -silent and "/?" is -h, as the common Windows installer tools spell them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bl::installer {

struct Options {
  bool silent = false;
  bool yes = false;
  bool check = false;
  std::string root;
  int32_t port = 0;
  bool noLaunch = false;
  bool allowOlder = false;
};

struct ParseOutcome {
  enum Kind { Run, Help, Error } kind = Run;
  Options options;
  std::string message;  // for Error: the parser's message
};

// `args` excludes the program name.
ParseOutcome ParseOptions(const std::vector<std::string>& args);

// The usage listing: every option with its type and help text.
std::string Usage(const std::string& program);

}  // namespace bl::installer
