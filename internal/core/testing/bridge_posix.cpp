// The Linux test program starts the bridge on the system's Node.js itself, through the same
// process layer the supervisor uses.
#include "internal/core/testing/bridge.h"
#include "internal/procs/subprocess.h"

namespace bl::testbridge {

namespace {

class NodeBridge : public RunningBridge {
 public:
  NodeBridge(File out, std::unique_ptr<Process> p) : out_(std::move(out)), p_(std::move(p)) {}
  ~NodeBridge() override {
    (void)p_->Terminate();
    (void)p_->Wait();
  }

 private:
  File out_;
  std::unique_ptr<Process> p_;
};

}  // namespace

bool CanStartBridge() { return true; }

std::unique_ptr<RunningBridge> StartBridge(const std::string& release, int port, const std::string& log,
                                           std::string* why) {
  auto out = File::OpenAppend(log);
  if (!out) {
    *why = out.error().Text();
    return nullptr;
  }
  SpawnOptions o;
  o.program = "node";
  o.args = {"bridge/print-bridge.mjs"};
  o.dir = release;
  o.env = {{"BL_BRIDGE_PORT", std::to_string(port)}};
  o.output = &*out;
  auto p = Process::Spawn(o);
  if (!p) {
    *why = p.error().Text();
    return nullptr;
  }
  return std::make_unique<NodeBridge>(std::move(*out), std::move(*p));
}

}  // namespace bl::testbridge
