// The answer of platform operations whose code is not part of this build yet.
#pragma once

#include "internal/base/result.h"

namespace bl {

// "not available in this build".
inline Error NotAvailable() { return Error::New("not available in this build"); }

}  // namespace bl
