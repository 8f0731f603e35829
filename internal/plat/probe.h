// Probing the machine for the installer: the default install root, free space and an older,
// hand-made till folder. The rules both machines share, and Linux's, with the folders as
// arguments so that they can be tried on scratch folders.
#pragma once

#include <string>
#include <vector>

#include "internal/base/result.h"

namespace bl {

// `first` when it can be created with its parents and a file ".write-test" can be created
// (or truncated) inside it, which is then closed and deleted again (a failed delete is
// ignored); otherwise `fallback`, neither created nor tested. The first choice may be left
// behind, empty, when it could be made but not written into.
std::string FirstWritable(const std::string& first, const std::string& fallback);

// The payload's Node.js runs on Windows 10 (10.0) and later; `major`.`minor` and `build` as the
// kernel reports them. The error names the version found, for the log.
Result<void> WindowsVersionSupported(unsigned major, unsigned minor, unsigned build);

// The system-wide install root tried first on Linux: usable for every account of the computer.
inline constexpr const char* kSystemRoot = "/opt/brightledge/epos";

// Linux's install root when none is given: FirstWritable(systemWide, userData joined with
// "brightledge" and "epos"; the relative "brightledge/epos" when `userData` is empty).
std::string DefaultRootFrom(const std::string& systemWide, const std::string& userData);

// The folders where an older, hand-made till may sit on Linux, in the order they are tried:
// under the home folder "Brightledge/brightledge-epos-till", then "brightledge-epos-till",
// then "brightledge-epos-till" on the desktop. Folders whose base is empty are left out.
std::vector<std::string> LegacyCandidates(const std::string& home, const std::string& desktop);

// The older till's browser profile on Linux: the data folder joined with "BrightledgeTill"
// (the counterpart of %LOCALAPPDATA%\BrightledgeTill).
std::string LegacyProfile(const std::string& userData);

}  // namespace bl
