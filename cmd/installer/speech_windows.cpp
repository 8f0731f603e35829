/*
 * Speaks text by feeding lines to a hidden PowerShell process. newSpeaker starts the process and
 * hands it to a PowerShellSpeaker; Say writes to its input, and Close ends that input and waits
 * for the process to finish. The mutex guards the closed flag and the input, so nothing is written
 * after Close has shut it.
 */
#include <windows.h>

#include <future>
#include <mutex>

#include "cmd/installer/speech.h"
#include "internal/procs/subprocess.h"

namespace bl::installer {
namespace {

class PowerShellSpeaker final : public Speaker {
 public:
  PowerShellSpeaker(std::unique_ptr<Process> p, SpeechOptions o) : proc_(std::move(p)), o_(o) {
    // The watcher gets the plain pointer, so the Process must outlive it; Close waits for the
    // watcher before the members are destroyed.
    Process* proc = proc_.get();
    // The watcher only waits for the end and gives `done`.
    done_ = std::async(std::launch::async, [proc] { (void)proc->Wait(); });
  }
  // Does nothing more when Close was already called.
  ~PowerShellSpeaker() override { Close(); }

  void Say(const std::string& text) override {
    std::lock_guard<std::mutex> hold(mu_);
    if (closed_) return;
    (void)proc_->WriteInput(SpeechLine(text));  // a dead speech process just stops speaking
  }

  void Close() override {
    {
      // The lock covers only the flag and the input, not the wait below, so a Say during that wait
      // returns at once.
      std::lock_guard<std::mutex> hold(mu_);
      if (closed_) return;
      closed_ = true;
      proc_->CloseInput();
    }
    // Termination makes the watcher's Wait return, so the unlimited wait after it can end.
    if (done_.wait_for(o_.closeLimit) != std::future_status::ready) (void)proc_->Terminate();
    done_.wait();
  }

 private:
  std::mutex mu_;
  bool closed_ = false;
  std::unique_ptr<Process> proc_;
  SpeechOptions o_;
  std::future<void> done_;
};

}  // namespace

bool screenReaderRunning() {
  BOOL on = FALSE;
  return SystemParametersInfoW(SPI_GETSCREENREADER, 0, &on, 0) && on;
}

std::unique_ptr<Speaker> newSpeaker(const SpeechOptions& o) {
  // Tested before anything is started, so no process is left to clean up.
  if (screenReaderRunning()) return nullptr;
  SpawnOptions so;
  so.program = "powershell.exe";
  so.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden",
             "-Command", SpeechScript()};
  so.pipeInput = true;
  so.creation = ChildAttr();
  auto started = Process::Spawn(so);
  if (!started) return nullptr;  // no speech; nothing is reported
  return std::make_unique<PowerShellSpeaker>(std::move(*started), o);
}

}  // namespace bl::installer
