/*
 * Implements two closable streams. One forwards reads to a reader it does not own directly and
 * closes its list of closers; the other lets a thread in fill() load a ring of slots that Next()
 * hands out. The two sides share the slot counters and flags under m_ and wake each other through
 * cv_, while Read() cuts what Next() gives to the caller's size.
 */
#include "internal/base/stream.h"

#include <algorithm>

namespace bl {

readCloser::readCloser(Reader* reader, std::vector<ReadCloserPtr> closers)
    : reader_(reader), closers_(std::move(closers)) {}

readCloser::~readCloser() { Close(); }

Result<size_t> readCloser::Read(char* buf, size_t n) {
  if (closed_) return Fail("read after close");
  return reader_->Read(buf, n);
}

void readCloser::Close() {
  if (closed_) return;
  closed_ = true;
  // The decompressor goes before the file it reads from.
  for (auto& c : closers_)
    if (c) c->Close();
}

ReadAhead::ReadAhead(Reader& src, size_t buffers) : src_(src), slots_(buffers < 2 ? 2 : buffers) {
  for (auto& s : slots_) s.bytes.resize(kStreamBuffer);
  thread_ = std::thread([this] { fill(); });
}

ReadAhead::~ReadAhead() { Close(); }

void ReadAhead::fill() {
  size_t tail = 0;
  for (;;) {
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return stop_ || filled_ < slots_.size(); });
      if (stop_) return;
    }
    // Slot `tail` is free: the caller never touches a slot that is not filled.
    Slot& s = slots_[tail];
    // Runs without the lock, so the caller can take filled slots meanwhile; raising filled_
    // afterwards is what publishes this one.
    auto n = src_.Read(s.bytes.data(), s.bytes.size());
    std::lock_guard lock(m_);
    if (!n || *n == 0) {
      if (!n) err_ = n.error();
      ended_ = true;
      cv_.notify_all();
      return;
    }
    s.n = *n;
    tail = (tail + 1) % slots_.size();
    ++filled_;
    cv_.notify_all();
  }
}

Result<std::string_view> ReadAhead::Next() {
  std::unique_lock lock(m_);
  if (stop_) return Fail("read after close");
  if (holding_) {
    // The view from the previous call dies here: its slot returns to fill(). With 3 slots, head_
    // goes from 2 back to 0.
    holding_ = false;
    head_ = (head_ + 1) % slots_.size();
    --filled_;
    cv_.notify_all();
  }
  cv_.wait(lock, [&] { return filled_ > 0 || ended_; });
  // Filled slots go out first, even when ended_ is already set.
  if (filled_ > 0) {
    holding_ = true;
    return std::string_view(slots_[head_].bytes.data(), slots_[head_].n);
  }
  if (err_) return Fail(*err_);
  return std::string_view();
}

Result<size_t> ReadAhead::Read(char* buf, size_t n) {
  if (rest_.empty()) {
    auto next = Next();
    if (!next) return Fail(next.error());
    rest_ = *next;
  }
  const size_t k = n < rest_.size() ? n : rest_.size();
  std::copy_n(rest_.data(), k, buf);
  rest_.remove_prefix(k);
  return k;
}

void ReadAhead::Close() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  // With rest_ empty, a later Read must go through Next, which fails once stop_ is set.
  rest_ = {};
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace bl
