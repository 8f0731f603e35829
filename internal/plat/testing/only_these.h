// The machine's real process table narrowed to the processes a test started, so that other
// programs on the machine (other tests' print bridges among them) are never touched.
#pragma once

#include <memory>
#include <set>

#include "internal/plat/process_table.h"

namespace bl::testing {

class OnlyThese : public ProcessTable {
 public:
  explicit OnlyThese(std::set<int> pids) : pids_(std::move(pids)), real_(SystemProcessTable()) {}
  std::vector<ProcEntry> List() override {
    std::vector<ProcEntry> out;
    for (auto& p : real_->List())
      if (pids_.count(p.pid)) out.push_back(std::move(p));
    return out;
  }
  void AskClose(int pid) override { real_->AskClose(pid); }
  void Kill(int pid) override { real_->Kill(pid); }
  void Sleep(std::chrono::milliseconds d) override { real_->Sleep(d); }

 private:
  std::set<int> pids_;
  std::unique_ptr<ProcessTable> real_;
};

}  // namespace bl::testing
