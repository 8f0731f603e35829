// POSIX-only behaviour of the process layer, and the POSIX side of the test helpers.
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/base/path.h"
#include "internal/procs/lock.h"
#include "internal/procs/testing/helpers.h"
#include "tests/support/scratch.h"
#include "tests/support/std_path.h"

namespace bl::testing {

void SetEnv(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

std::string GetEnv(const std::string& name) {
  const char* v = getenv(name.c_str());
  return v ? v : "";
}

std::function<void()> HoldInheritableLock(const std::string& root) {
  std::filesystem::create_directories(ToPath(Dir(LockFile(root))));
  int fd = open(LockFile(root).c_str(), O_RDWR | O_CREAT, 0600);  // deliberately without O_CLOEXEC
  EXPECT_GE(fd, 0);
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &l), 0);
  return [fd] { close(fd); };
}

int KilledCode() { return 128 + SIGKILL; }

char PathListSep() { return ':'; }

namespace {

// Fields of /proc/<pid>/stat after the command name: state, parent, group, session...
std::vector<std::string> statFields(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> v;
  size_t close = all.rfind(')');
  if (close == std::string::npos) return v;
  std::istringstream rest(all.substr(close + 1));
  for (std::string w; rest >> w;) v.push_back(w);
  return v;
}

TEST(DetachedPosix, StartsANewSession) {
  for (Creation c : {ChildAttr(), Detached()}) {
    auto child = StartIdle(c);
    ASSERT_TRUE(child.p);
    Process* p = child.p.get();
    int pid = p->Pid();
    auto fields = statFields(pid);
    ASSERT_GT(fields.size(), 3u);
    int session = std::stoi(fields[3]);
    if (c == Detached())
      EXPECT_EQ(session, pid) << "a detached child leads its own session";
    else
      EXPECT_EQ(session, static_cast<int>(getsid(0))) << "an attached child stays in ours";
    ASSERT_TRUE(p->Terminate());
    ASSERT_TRUE(p->Wait());
  }
}

// A dropped child is reaped when it ends: it must not linger as a zombie of this program.
TEST(DetachedPosix, DroppedChildIsReapedWhenItEnds) {
  for (Creation c : {ChildAttr(), Detached()}) {
    auto child = StartIdle(c);
    ASSERT_TRUE(child.p);
    int pid = child.p->Pid();
    child.p.reset();
    ASSERT_FALSE(statFields(pid).empty()) << "the dropped child should still run";
    kill(pid, SIGKILL);
    EXPECT_TRUE(Eventually([&] { return statFields(pid).empty(); }))
        << "left as state " << (statFields(pid).empty() ? "" : statFields(pid)[0]);
  }
}

TEST(SpawnPosix, RelativeProgramIsTakenFromTheCallersFolder) {
  ScratchDir d;
  std::error_code ec;
  std::string cwd = FromPath(std::filesystem::current_path(ec));
  // The child, named relative to our working folder, started in another folder.
  std::string rel = std::filesystem::relative(ToPath(ChildPath()), ToPath(cwd), ec).string();
  ASSERT_FALSE(ec);
  if (rel.find('/') == std::string::npos) rel = "./" + rel;
  SpawnOptions o;
  o.program = rel;
  o.args = {"exit", "6"};
  o.dir = d.path();
  EXPECT_EQ(RunWith(o).code, 6);
}

}  // namespace
}  // namespace bl::testing
