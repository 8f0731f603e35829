// The three small records through which installer, supervisor and print bridge meet:
// current.json (which release is live), data/state.json (port and browser profile) and
// data/run/status.json (what the supervisor started).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/json.h"
#include "internal/base/result.h"

namespace bl {

struct Current {
  std::string Release;      // "release": must not be empty
  std::string AppVersion;   // "appVersion"
  int64_t BuildSeq = 0;     // "buildSeq"
  std::string Previous;     // "previous": left out when empty
  std::string InstalledAt;  // "installedAt": opaque text to readers
};

struct State {
  int32_t Port = 0;             // "port": 8787 when absent or 0 (applied by ReadState)
  std::string ChromeProfile;    // "browserProfile"
  bool FromLegacy = false;      // "migratedFromOlderFolder": left out when false
};

struct Status {
  std::string Release;    // "release"
  int32_t SupPID = 0;     // "supervisorPid"
  int32_t BridgePID = 0;  // "bridgePid"
  int32_t Port = 0;       // "port"
  std::string StartedAt;  // "startedAt": UTC, YYYY-MM-DDThh:mm:ssZ
};

inline constexpr int32_t kDefaultPort = 8787;

// Record <-> JSON value, keys in field order, omitted keys left out.
Json CurrentJson(const Current& c);
Result<Current> CurrentFromJson(const Json& j);  // also fails on an empty release
Json StateJson(const State& s);
Result<State> StateFromJson(const Json& j);  // as decoded: no port default applied
Json StatusJson(const Status& s);
Result<Status> StatusFromJson(const Json& j);

// Reads root/current.json. A read failure is returned unchanged (Error::NotFound() tells a
// root without an installation); a file that does not decode, or has an empty release,
// gives ErrInvalid().
Result<Current> ReadCurrent(const std::string& root);
// Sets an empty InstalledAt to the present UTC time, writes indented JSON atomically (0644).
Result<void> WriteCurrent(const std::string& root, Current c);

// Reads root/data/state.json. When the file cannot be read: an empty State (port 0) and the
// read error. Otherwise the decoded record with port 0 turned into 8787, and the decoding
// error or none. (On a decoding error no field is kept: the record is then empty but for the
// default port.)
struct StateRead {
  State state;
  std::optional<Error> err;
};
StateRead ReadState(const std::string& root);
// Indented JSON to root/data/state.json (0644), creating data/ when needed.
Result<void> WriteState(const std::string& root, const State& s);

// Compact JSON of the status record, as the supervisor writes it.
std::string EncodeStatus(const Status& s);
// Reads root/data/run/status.json. A read failure is returned unchanged; a file that does not
// decode gives the decoding error.
Result<Status> ReadStatus(const std::string& root);

}  // namespace bl
