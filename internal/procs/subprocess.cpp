/*
 * Refuses a bad set of spawn options before any pipe or child exists, decides whether a program
 * name needs a path search, and words the errors and exit results.
 */
#include "internal/procs/subprocess.h"

#include "internal/base/path.h"
#include "internal/procs/subprocess_common.h"

namespace bl {

std::string ExitText(int code) { return code == 0 ? "<nil>" : "exit status " + std::to_string(code); }

Result<void> CheckSpawnOptions(const SpawnOptions& o) {
  // Must come first: the POSIX Spawn later calls front() on the program, which needs a non-empty
  // string.
  if (o.program.empty()) return Fail("exec: no command");
  const std::string what = "spawn(" + o.program + ")";
  if (int(o.output != nullptr) + int(o.captureOutput) + int(bool(o.onOutput)) > 1)
    return Fail(what + ": only one of an output file, captured output and an output function can be given");
  // The system's calls take NUL-terminated texts: a NUL would silently cut an argument short.
  auto hasNul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
  bool nul = hasNul(o.program) || hasNul(o.dir);
  for (const auto& a : o.args) nul = nul || hasNul(a);
  for (const auto& [name, value] : o.env) {
    nul = nul || hasNul(name) || hasNul(value);
    // The child's environment holds "name=value" texts split at the first '=': name "A=B" with
    // value "c" would arrive as variable A with value "B=c".
    if (name.empty() || name.find('=') != std::string::npos)
      return Fail(ErrInvalid().Wrap(what + ": environment variable name " + Quote(name)));
  }
  if (nul) return Fail(ErrInvalid().Wrap(what + ": NUL byte in the command"));
  return Ok();
}

bool IsBareName(const std::string& program) {
  // On Windows a colon counts too, so "C:tool.exe" is a path and not searched for.
  return program.find_first_of(PathSep() == '\\' ? "\\/:" : "/") == std::string::npos;
}

Error NotFoundOnPath(const std::string& name, const std::string& pathVar) {
  return Error::New("exec: " + Quote(name) + ": executable file not found in " + pathVar);
}

}  // namespace bl
