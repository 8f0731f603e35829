#include <gtest/gtest.h>

#include <vector>

#include "internal/base/stream.h"

namespace bl {
namespace {

struct Recording : ReadCloser {
  Recording(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
  Result<size_t> Read(char* buf, size_t n) override {
    log.push_back("read " + name);
    if (n) buf[0] = name[0];
    return n ? 1 : 0;
  }
  void Close() override { log.push_back("close " + name); }
  std::string name;
  std::vector<std::string>& log;
};

TEST(ReadCloser, ReadsFromItsReaderAndClosesInListOrderOnce) {
  std::vector<std::string> log;
  auto first = std::make_unique<Recording>("decompressor", log);
  Reader* reader = first.get();
  std::vector<ReadCloserPtr> closers;
  closers.push_back(std::move(first));
  closers.push_back(std::make_unique<Recording>("file", log));
  {
    readCloser rc(reader, std::move(closers));
    char c = 0;
    auto n = rc.Read(&c, 1);
    ASSERT_TRUE(n);
    EXPECT_EQ(c, 'd');
    rc.Close();
    EXPECT_FALSE(rc.Read(&c, 1)) << "reading after close";
    rc.Close();
  }  // the destructor does not close again
  EXPECT_EQ(log, (std::vector<std::string>{"read decompressor", "close decompressor", "close file"}));
}

}  // namespace
}  // namespace bl
