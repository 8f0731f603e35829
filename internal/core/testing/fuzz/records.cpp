// libFuzzer entry for the records target (built and run by scripts/fuzz).
#include <cstdio>
#include <cstdlib>

#include "internal/core/testing/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  std::string fault = bl::fuzz::Run("records", std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
