// The rules behind the Linux platform's probing, with the folders as arguments so that they
// can be tried on scratch folders.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/engine/platform.h"
#include "internal/plat/legacy.h"

namespace bl {

// The system-wide install root tried first: usable for every account of the computer.
inline constexpr const char* kSystemRoot = "/opt/brightledge/epos";

// The install root when none is given:
//  1. `systemWide` is created with its parents; if that works and the file ".write-test" can
//     be created (or truncated) inside it for reading and writing, the file is closed and
//     deleted (a failed delete is ignored) and `systemWide` is the answer;
//  2. otherwise `userData` joined with "brightledge" and "epos", neither created nor tested
//     (the relative "brightledge/epos" when `userData` is empty).
// The first choice may be left behind, empty, when it could be made but not written into.
std::string DefaultRootFrom(const std::string& systemWide, const std::string& userData);

// The folders where an older, hand-made till may sit, in the order they are tried: under the
// home folder "Brightledge/brightledge-epos-till", then "brightledge-epos-till", then
// "brightledge-epos-till" on the desktop. Folders whose base is empty are left out.
std::vector<std::string> LegacyCandidates(const std::string& home, const std::string& desktop);


// The older till's browser profile: the data folder joined with "BrightledgeTill" (the Linux
// counterpart of %LOCALAPPDATA%\BrightledgeTill).
std::string LegacyProfile(const std::string& userData);

}  // namespace bl
