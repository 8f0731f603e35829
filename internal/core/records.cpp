#include "internal/core/records.h"

#include "internal/base/atomic.h"
#include "internal/base/file.h"
#include "internal/core/layout.h"

namespace bl {

Json CurrentJson(const Current& c) {
  Json j = Json::object();
  j["release"] = c.Release;
  j["appVersion"] = c.AppVersion;
  j["buildSeq"] = c.BuildSeq;
  if (!c.Previous.empty()) j["previous"] = c.Previous;
  j["installedAt"] = c.InstalledAt;
  return j;
}

Result<Current> CurrentFromJson(const Json& j) {
  Current c;
  Decoder d(j, "Current");
  d.Str("release", c.Release)
      .Str("appVersion", c.AppVersion)
      .Int64("buildSeq", c.BuildSeq)
      .Str("previous", c.Previous)
      .Str("installedAt", c.InstalledAt);
  if (auto r = d.Done(); !r) return Fail(r.error());
  if (c.Release.empty()) return Fail(ErrInvalid());
  return c;
}

Json StateJson(const State& s) {
  Json j = Json::object();
  j["port"] = s.Port;
  j["browserProfile"] = s.ChromeProfile;
  if (s.FromLegacy) j["migratedFromOlderFolder"] = true;
  return j;
}

Result<State> StateFromJson(const Json& j) {
  State s;
  Decoder d(j, "State");
  d.Int32("port", s.Port).Str("browserProfile", s.ChromeProfile).Bool("migratedFromOlderFolder", s.FromLegacy);
  if (auto r = d.Done(); !r) return Fail(r.error());
  return s;
}

Json StatusJson(const Status& s) {
  Json j = Json::object();
  j["release"] = s.Release;
  j["supervisorPid"] = s.SupPID;
  j["bridgePid"] = s.BridgePID;
  j["port"] = s.Port;
  j["startedAt"] = s.StartedAt;
  return j;
}

Result<Status> StatusFromJson(const Json& j) {
  Status s;
  Decoder d(j, "Status");
  d.Str("release", s.Release)
      .Int32("supervisorPid", s.SupPID)
      .Int32("bridgePid", s.BridgePID)
      .Int32("port", s.Port)
      .Str("startedAt", s.StartedAt);
  if (auto r = d.Done(); !r) return Fail(r.error());
  return s;
}

Result<Current> ReadCurrent(const std::string& root) {
  auto text = ReadAll(Layout{root}.CurrentFile());
  if (!text) return Fail(text.error());  // unchanged: NotFound() tells "no installation"
  auto j = ParseJSON(*text);
  if (!j) return Fail(ErrInvalid());
  auto c = CurrentFromJson(*j);
  if (!c) return Fail(ErrInvalid());
  return c;
}

Result<void> WriteCurrent(const std::string& root, Current c) {
  if (c.InstalledAt.empty()) c.InstalledAt = UTCStamp();
  return AtomicWrite(Layout{root}.CurrentFile(), DumpIndented(CurrentJson(c)), 0644);
}

StateRead ReadState(const std::string& root) {
  auto text = ReadAll(Layout{root}.StateFile());
  if (!text) return {State{}, text.error()};
  StateRead out;
  auto j = ParseJSON(*text);
  if (!j) {
    out.err = j.error();
  } else if (auto s = StateFromJson(*j); !s) {
    out.err = s.error();
  } else {
    out.state = *s;
  }
  if (out.state.Port == 0) out.state.Port = kDefaultPort;
  return out;
}

Result<void> WriteState(const std::string& root, const State& s) {
  // AtomicWrite makes the data folder when it is missing.
  return AtomicWrite(Layout{root}.StateFile(), DumpIndented(StateJson(s)), 0644);
}

std::string EncodeStatus(const Status& s) { return DumpCompact(StatusJson(s)); }

Result<Status> ReadStatus(const std::string& root) {
  auto text = ReadAll(Layout{root}.StatusFile());
  if (!text) return Fail(text.error());
  auto j = ParseJSON(*text);
  if (!j) return Fail(j.error());
  return StatusFromJson(*j);
}

}  // namespace bl
