/*
 * Gives tests a temporary folder and whole-file helpers over std::filesystem. Paths pass through
 * u8() on the way in and str() on the way out, so strings stay UTF-8 on both systems. A folder
 * that cannot be created or a file that cannot be written is reported as a test failure, while
 * failed reads and removals pass silently.
 */
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace bl::testing {

namespace {

fs::path u8(std::string_view s) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}
std::string str(const fs::path& p) {
  auto u = p.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

}  // namespace

ScratchDir::ScratchDir() {
  // Keeps names apart within one process even if the random numbers repeat.
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto name = "bl-test-" + std::to_string(rd()) + "-" + std::to_string(counter++);
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec) / name;
  fs::create_directories(p, ec);
  if (ec) ADD_FAILURE() << "cannot create scratch folder " << str(p) << ": " << ec.message();
  path_ = str(p.lexically_normal());
  while (path_.size() > 1 && (path_.back() == '/' || path_.back() == '\\')) path_.pop_back();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Read-only files would stop the removal on Windows.
  for (auto it = fs::recursive_directory_iterator(u8(path_), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
  // The error is dropped: a leftover folder does not fail the test.
  fs::remove_all(u8(path_), ec);
}

std::string ScratchDir::operator/(std::string_view rel) const {
  fs::path p = u8(path_) / u8(rel);
  // On Windows "a/b" comes out with backslashes.
  return str(p.make_preferred());
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(u8(path).parent_path(), ec);
  // Binary mode keeps Windows from changing line ends.
  std::ofstream f(u8(path), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(u8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(u8(path), ec);
}

std::string SourceDir() {
  // Without the variable, paths start from the working directory.
  const char* s = std::getenv("BL_SOURCE_DIR");
  return s ? s : ".";
}

}  // namespace bl::testing
