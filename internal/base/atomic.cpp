#include "internal/base/atomic.h"

#include <filesystem>
#include <thread>

#include "internal/base/osfile.h"
#include "internal/base/path.h"

namespace bl {

namespace {

Result<void> makeParents(const std::string& path) {
  std::string dir = Dir(path);
  std::error_code ec;
  std::filesystem::create_directories(ToPath(dir), ec);
  if (ec) return Fail(Error::FromCode(ec, "mkdir(" + dir + ")"));
  return Ok();
}

}  // namespace

Result<void> RenameRetry(const std::string& from, const std::string& to, const RetryPolicy& policy) {
  // A virus scanner or an indexer may hold the target for a moment on Windows; that is what
  // the retries are for. No sleep after the last attempt: it would only delay the error.
  Result<void> last = osfile::Rename(from, to);
  for (int attempt = 1; !last && attempt < policy.attempts; ++attempt) {
    if (policy.sleep)
      policy.sleep(policy.delay);
    else
      std::this_thread::sleep_for(policy.delay);
    last = osfile::Rename(from, to);
  }
  return last;
}

Result<void> AtomicWrite(const std::string& path, std::string_view bytes, int perms, const RetryPolicy& policy) {
  if (auto r = makeParents(path); !r) return r;
  const std::string tmp = path + ".tmp";
  auto h = osfile::CreateTrunc(tmp, perms);
  if (!h) return Fail(h.error());
  // On a failed step the handle is closed and the ".tmp" left: the next write truncates it.
  if (auto r = osfile::WriteAll(*h, bytes, tmp); !r) {
    (void)osfile::Close(*h, tmp);
    return r;
  }
  if (auto r = osfile::Sync(*h, tmp); !r) {
    (void)osfile::Close(*h, tmp);
    return r;
  }
  if (auto r = osfile::Close(*h, tmp); !r) return r;
  return RenameRetry(tmp, path, policy);
}

}  // namespace bl
