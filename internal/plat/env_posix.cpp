/*
 * Reads a variable through getenv, mapping null to an empty string.
 */
#include <cstdlib>

#include "internal/plat/env.h"

namespace bl {

std::string EnvVar(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

}  // namespace bl
