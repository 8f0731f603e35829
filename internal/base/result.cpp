/*
 * Builds error chains and reads them from the outermost link inwards. Each factory makes one new
 * node, and a wrap or plain link points at the existing cause instead of copying it. Nodes do not
 * change once an Error holds them, so several errors can share the same tail.
 */
#include "internal/base/result.h"

#include <cerrno>

namespace bl {

// Wrap and plain links have a cause and no code of their own; leaves have no cause and may carry a
// code.
struct Error::Node {
  enum Kind { Leaf, Wrap, Plain } kind = Leaf;
  std::string text;  // leaf message, wrap context, or plain sentence
  std::error_code code;
  std::shared_ptr<const Node> cause;
};

Error Error::New(std::string message) {
  auto n = std::make_shared<Node>();
  n->text = std::move(message);
  return Error(std::move(n));
}

Error Error::FromCode(std::error_code code, const std::string& what) {
  auto n = std::make_shared<Node>();
  std::string reason = code.message();
  // Windows' messages end with ".\r\n"; keep the text on one line.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
    reason.pop_back();
  n->text = what.empty() ? reason : what + ": " + reason;
  n->code = code;
  return Error(std::move(n));
}

Error Error::Sentinel(std::string message, std::error_code code) {
  auto n = std::make_shared<Node>();
  n->text = std::move(message);
  n->code = code;
  return Error(std::move(n));
}

Error Error::Plain(std::string plain, Error tech) {
  auto n = std::make_shared<Node>();
  n->kind = Node::Plain;
  n->text = std::move(plain);
  n->cause = tech.node_;
  return Error(std::move(n));
}

Error Error::Wrap(std::string context) const {
  auto n = std::make_shared<Node>();
  n->kind = Node::Wrap;
  n->text = std::move(context);
  n->cause = node_;
  return Error(std::move(n));
}

// A plain link's bracket must close after everything beneath it, so the closing ones are gathered
// and added last. Wrap "save" over plain "Disk full" over leaf "no space" gives "save: Disk full
// (no space)".
std::string Error::Text() const {
  std::string out;
  std::string closing;
  for (const Node* n = node_.get(); n; n = n->cause.get()) {
    switch (n->kind) {
      case Node::Leaf: out += n->text; break;
      case Node::Wrap: out += n->text + ": "; break;
      case Node::Plain: out += n->text + " ("; closing += ")"; break;
    }
  }
  return out + closing;
}

std::optional<Error> Error::Cause() const {
  if (!node_->cause) return std::nullopt;
  return Error(node_->cause);
}

std::error_code Error::Code() const {
  // A code of value 0 tests false and is passed over, so wraps do not hide the code of the leaf.
  for (const Node* n = node_.get(); n; n = n->cause.get())
    if (n->code) return n->code;
  return {};
}

bool Error::Is(const Error& sentinel) const {
  // Compares node addresses, so another error with the same text does not match.
  for (const Node* n = node_.get(); n; n = n->cause.get())
    if (n == sentinel.node_.get()) return true;
  return false;
}

std::optional<std::string> Error::PlainText() const {
  for (const Node* n = node_.get(); n; n = n->cause.get())
    if (n->kind == Node::Plain) return n->text;
  return std::nullopt;
}

bool Error::NotFound() const { return IsNotFoundCode(Code()); }

const Error& ErrInvalid() {
  // Being static, it keeps one node for the whole run, which Is() depends on.
  static const Error e = Error::Sentinel("invalid argument", std::make_error_code(std::errc::invalid_argument));
  return e;
}

std::string ErrText(const Result<void>& s) { return s ? "<nil>" : s.error().Text(); }

}  // namespace bl
