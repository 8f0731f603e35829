// Error values: the one way a failure travels through this code.
//
// An Error is an immutable chain of links, cheap to copy (shared nodes). Each link is one of
//   - a leaf: a message, optionally with the operating system's error code;
//   - a wrap: a short context in front of a cause, printed "context: cause";
//   - a plain link: a sentence for venue staff in front of the technical cause, printed
//     "plain (cause)"; unwrapping it yields the technical cause.
// Sentinels are leaves whose identity (not text) is compared by Is(), so wrapping a sentinel
// keeps it recognisable anywhere down the chain.
//
// Nothing in this project throws across an interface: functions return Result<T>.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace bl {

class Error {
 public:
  // A leaf with a message.
  static Error New(std::string message);
  // A leaf carrying an operating-system error; the text is "what: reason", where reason is
  // the system's own description of the code.
  static Error FromCode(std::error_code code, const std::string& what);
  // The last OS error of the calling thread (errno, or GetLastError on Windows).
  static Error Last(const std::string& what);
  // A sentinel: compare with Is(). Define each once, as a function-local static.
  static Error Sentinel(std::string message, std::error_code code = {});
  // The venue sentence paired with its technical cause.
  static Error Plain(std::string plain, Error tech);

  // "context: this".
  [[nodiscard]] Error Wrap(std::string context) const;

  // The full text of the chain.
  [[nodiscard]] std::string Text() const;
  // This link's cause, if it has one (a wrap's or plain link's inner error).
  [[nodiscard]] std::optional<Error> Cause() const;
  // The first OS error code in the chain (empty when none).
  [[nodiscard]] std::error_code Code() const;
  // True when `sentinel` is this error or any link of its chain.
  [[nodiscard]] bool Is(const Error& sentinel) const;
  // The sentence of the first plain link in the chain.
  [[nodiscard]] std::optional<std::string> PlainText() const;
  // True when the chain's OS error means "no such file or folder".
  [[nodiscard]] bool NotFound() const;

 private:
  struct Node;
  explicit Error(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
  std::shared_ptr<const Node> node_;
};

// The platform's general "invalid argument" error (what a damaged record reads as).
const Error& ErrInvalid();

// A value or the error that stopped it. Operations that give "an error or nothing" return
// Result<void>. Marked [[nodiscard]]: a failure cannot be dropped by accident, only on
// purpose, with (void).
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string message) { return Fail(Error::New(std::move(message))); }
inline Result<void> Ok() { return {}; }

// Go-style text of an absent-or-present error, as records print it: "<nil>" when none.
std::string ErrText(const Result<void>& s);

// True when an OS error code means "no such file or folder", on either system.
bool IsNotFoundCode(std::error_code code);

}  // namespace bl
