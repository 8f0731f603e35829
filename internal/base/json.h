// JSON record helpers over nlohmann's ordered_json.
//
// Writing: keys stay in insertion order (the record's field order); indented records use two
// blanks per level and no final line break; '<', '>' and '&' are written as \u003c, \u003e
// and \u0026 so that a record can never be mistaken for markup. Invalid UTF-8 is replaced,
// never thrown on.
//
// Reading: ParseJSON never throws; a Decoder reads the fields of one object, ignores keys it is
// not asked for, treats null like an absent key, and fails on a value of the wrong type
// (including a fractional or out-of-range number for an integer field).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/base/result.h"

namespace bl {

using Json = nlohmann::ordered_json;

std::string DumpIndented(const Json& j);
std::string DumpCompact(const Json& j);

// Parses text into a JSON value; the error says where the syntax broke.
Result<Json> ParseJSON(std::string_view text);

class Decoder {
 public:
  // `j` must outlive the decoder. A non-object value fails every read.
  explicit Decoder(const Json& j, std::string record = "record");

  Decoder& Str(const char* key, std::string& out);
  Decoder& Int64(const char* key, int64_t& out);
  Decoder& Int32(const char* key, int32_t& out);
  Decoder& Bool(const char* key, bool& out);
  // The raw member, for nested records; null or absent gives nullptr.
  const Json* Member(const char* key);

  // The first failure, if any.
  [[nodiscard]] Result<void> Done() const;
  [[nodiscard]] bool ok() const { return err_.empty(); }

 private:
  const Json* field(const char* key, const char* want, bool (*accept)(const Json&));
  const Json& j_;
  std::string record_;
  std::string err_;
};

}  // namespace bl
