/*
 * Flattens the client's two-stage answer into one result, so a 404 with a whole body counts as
 * success.
 */
#include "internal/base/http_client.h"

namespace bl {

Result<int> HttpGet(const std::string& url, std::chrono::milliseconds limit, const BodySink& sink) {
  HttpClient client(limit);
  auto answer = client.Get(url, sink);
  if (!answer) return Fail(answer.error());
  if (answer->bodyErr) return Fail(*answer->bodyErr);
  return answer->status;
}

}  // namespace bl
