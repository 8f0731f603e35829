// Commands (the first argument), each writing plain "\n"-ended lines:
//   args A...         each argument on its own line, Quote'd, so blanks and quotes show
//   env NAME...       every variable whose name matches one of NAME without regard to case,
//                     as "name=value"
//   envnames          every variable's name
//   cwd               the working folder
//   write OUT ERR     OUT and a line end to standard output, then ERR and a line end to
//                     standard error
//   bulk N            N bytes 'x' to standard output
//   exit N            ends with code N
//   cat               copies standard input to standard output
//   pid               its own process number
//   console           "yes" when it has a console window, else "no"
//   hold ROOT [MS]    takes the root's lock and prints "taken", keeps it for MS milliseconds
//                     or until standard input ends, then ends with 0; prints "not taken" and
//                     ends with 3 when another holder has it; prints the error, ends with 2
//   spawn-detached ROOT MS   starts "hold ROOT MS" of itself detached, prints its number
//   spawn-ending ROOT  starts "hold ROOT 600000" of itself to end with it, then waits until
//                     standard input ends
// Unknown commands end with 64.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "internal/base/path.h"
#include "internal/procs/lock.h"
#include "internal/procs/subprocess.h"
#include "internal/procs/testing/child/child.h"
#include "tests/support/std_path.h"

namespace bl::testchild {

namespace {

void out(FILE* f, const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), f);
  std::fflush(f);
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string nameOf(const std::string& entry) {
  size_t eq = entry.find('=', entry.empty() ? 0 : 1);
  return entry.substr(0, eq);
}

void copyInput() {
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
    std::fwrite(buf, 1, n, stdout);
    std::fflush(stdout);
  }
}

int hold(const std::vector<std::string>& a) {
  if (a.size() < 2) return 64;
  auto r = TryLock(a[1]);
  if (!r) {
    out(stdout, r.error().Text() + "\n");
    return 2;
  }
  if (!r->taken) {
    out(stdout, "not taken\n");
    return 3;
  }
  out(stdout, "taken\n");
  if (a.size() > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(a[2])));
  } else {
    char buf[256];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
  }
  r->release();
  return 0;
}

int spawnDetached(const std::vector<std::string>& a) {
  if (a.size() < 3) return 64;
  SpawnOptions o;
  o.program = SelfPath();
  o.args = {"hold", a[1], a[2]};
  o.creation = Detached();
  auto p = Process::Spawn(o);
  if (!p) {
    out(stdout, p.error().Text() + "\n");
    return 2;
  }
  out(stdout, std::to_string((*p)->Pid()) + "\n");
  return 0;
}

int spawnEnding(const std::vector<std::string>& a) {
  if (a.size() < 2) return 64;
  SpawnOptions o;
  o.program = SelfPath();
  o.args = {"hold", a[1], "600000"};
  o.endWithStarter = true;
  auto p = Process::Spawn(o);
  if (!p) {
    out(stdout, p.error().Text() + "\n");
    return 2;
  }
  char buf[256];
  while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
  }
  return 0;
}

}  // namespace

int Main(const std::vector<std::string>& a) {
  if (a.empty()) return 64;
  const std::string& cmd = a[0];
  if (cmd == "args") {
    for (size_t i = 1; i < a.size(); ++i) out(stdout, Quote(a[i]) + "\n");
  } else if (cmd == "env") {
    for (const std::string& e : EnvEntries())
      for (size_t i = 1; i < a.size(); ++i)
        if (upper(nameOf(e)) == upper(a[i])) out(stdout, e + "\n");
  } else if (cmd == "envnames") {
    for (const std::string& e : EnvEntries()) out(stdout, nameOf(e) + "\n");
  } else if (cmd == "cwd") {
    std::error_code ec;
    out(stdout, FromPath(std::filesystem::current_path(ec)) + "\n");
  } else if (cmd == "write" && a.size() == 3) {
    out(stdout, a[1] + "\n");
    out(stderr, a[2] + "\n");
  } else if (cmd == "bulk" && a.size() == 2) {
    std::string chunk(65536, 'x');
    for (long long left = std::stoll(a[1]); left > 0; left -= static_cast<long long>(chunk.size()))
      out(stdout, chunk.substr(0, static_cast<size_t>(std::min<long long>(left, chunk.size()))));
  } else if (cmd == "exit" && a.size() == 2) {
    return std::stoi(a[1]);
  } else if (cmd == "cat") {
    copyInput();
  } else if (cmd == "console") {
    out(stdout, HasConsoleWindow() ? "yes\n" : "no\n");
  } else if (cmd == "pid") {
    out(stdout, std::to_string(SelfPid()) + "\n");
  } else if (cmd == "hold") {
    return hold(a);
  } else if (cmd == "spawn-detached") {
    return spawnDetached(a);
  } else if (cmd == "spawn-ending") {
    return spawnEnding(a);
  } else {
    return 64;
  }
  return 0;
}

}  // namespace bl::testchild
