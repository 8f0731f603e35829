#include "internal/base/atomic.h"

#include <thread>

#include "internal/base/file.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"

namespace bl {

Result<void> RenameRetry(const std::string& from, const std::string& to, const RetryPolicy& policy) {
  // A virus scanner or an indexer may hold the target for a moment on Windows; that is what
  // the retries are for. No sleep after the last attempt: it would only delay the error.
  Result<void> last = RenameOnce(from, to);
  for (int attempt = 1; !last && attempt < policy.attempts; ++attempt) {
    if (policy.sleep)
      policy.sleep(policy.delay);
    else
      std::this_thread::sleep_for(policy.delay);
    last = RenameOnce(from, to);
  }
  return last;
}

Result<void> AtomicWrite(const std::string& path, std::string_view bytes, int perms, const RetryPolicy& policy) {
  if (auto r = MkdirAll(Dir(path)); !r) return r;
  const std::string tmp = path + ".tmp";
  auto f = File::Create(tmp, perms);
  if (!f) return Fail(f.error());
  // On a failed step the file is closed and the ".tmp" left: the next write truncates it.
  if (auto r = f->WriteAll(bytes); !r) return r;
  if (auto r = f->Sync(); !r) return r;
  if (auto r = f->CloseChecked(); !r) return r;
  return RenameRetry(tmp, path, policy);
}

}  // namespace bl
