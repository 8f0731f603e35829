#include "internal/base/json.h"

#include <limits>

namespace bl {

namespace {

std::string escapeMarkup(std::string s) {
  // '<', '>' and '&' can only occur inside strings in JSON text, so a plain replacement over
  // the whole text is exact.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

// A DOM builder that keeps the parser's message instead of throwing it.
struct QuietDom : nlohmann::detail::json_sax_dom_parser<Json> {
  explicit QuietDom(Json& root) : json_sax_dom_parser<Json>(root, false) {}
  std::string message;
  template <class Exception>
  bool parse_error(std::size_t pos, const std::string& tok, const Exception& ex) {
    message = ex.what();
    return json_sax_dom_parser<Json>::parse_error(pos, tok, ex);
  }
};

const char* typeName(const Json& v) {
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  if (v.is_number()) return "number";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  return "null";
}

}  // namespace

std::string DumpIndented(const Json& j) {
  return escapeMarkup(j.dump(2, ' ', false, Json::error_handler_t::replace));
}

std::string DumpCompact(const Json& j) {
  return escapeMarkup(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<Json> ParseJSON(std::string_view text) {
  Json root;
  QuietDom dom(root);
  bool ok = Json::sax_parse(text.begin(), text.end(), &dom, nlohmann::detail::input_format_t::json, true);
  if (!ok || dom.is_errored()) {
    std::string m = dom.message.empty() ? "invalid JSON" : dom.message;
    // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
    if (auto k = m.find("] "); m.rfind("[json.exception", 0) == 0 && k != std::string::npos) m = m.substr(k + 2);
    return Fail(m);
  }
  return root;
}

Decoder::Decoder(const Json& j, std::string record) : j_(j), record_(std::move(record)) {
  if (!j_.is_object()) err_ = "cannot read " + std::string(typeName(j_)) + " as " + record_;
}

const Json* Decoder::field(const char* key, const char* want, bool (*accept)(const Json&)) {
  if (!err_.empty()) return nullptr;
  auto it = j_.find(key);
  if (it == j_.end() || it->is_null()) return nullptr;
  if (!accept(*it)) {
    err_ = "cannot read " + std::string(typeName(*it)) + " into " + record_ + "." + key + " of type " + want;
    return nullptr;
  }
  return &*it;
}

Decoder& Decoder::Str(const char* key, std::string& out) {
  if (auto v = field(key, "string", [](const Json& x) { return x.is_string(); })) out = v->get<std::string>();
  return *this;
}

Decoder& Decoder::Bool(const char* key, bool& out) {
  if (auto v = field(key, "bool", [](const Json& x) { return x.is_boolean(); })) out = v->get<bool>();
  return *this;
}

Decoder& Decoder::Int64(const char* key, int64_t& out) {
  auto v = field(key, "int64", [](const Json& x) {
    if (x.is_number_integer()) return x.is_number_unsigned() ? x.get<uint64_t>() <= uint64_t(INT64_MAX) : true;
    return false;
  });
  if (v) out = v->get<int64_t>();
  return *this;
}

Decoder& Decoder::Int32(const char* key, int32_t& out) {
  auto v = field(key, "int32", [](const Json& x) {
    if (!x.is_number_integer()) return false;
    if (x.is_number_unsigned()) return x.get<uint64_t>() <= uint64_t(INT32_MAX);
    int64_t n = x.get<int64_t>();
    return n >= INT32_MIN && n <= INT32_MAX;
  });
  if (v) out = static_cast<int32_t>(v->get<int64_t>());
  return *this;
}

const Json* Decoder::Member(const char* key) {
  if (!err_.empty() || !j_.is_object()) return nullptr;
  auto it = j_.find(key);
  if (it == j_.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<void> Decoder::Done() const {
  if (err_.empty()) return Ok();
  return Fail(err_);
}

}  // namespace bl
