/*
 * Turns an argument list into options, a help request or an error, and builds the usage listing.
 * Both jobs read kDecls: ParseOptions looks each name up there and lets the entry's type decide
 * how the value is read, and Usage prints the same entries in table order. A new flag therefore
 * needs a table entry and also a branch in set, since a name that set does not know is accepted
 * without effect. Parsing goes left to right into one outcome, so a repeated option keeps its last
 * value.
 */
#include "cmd/installer/options.h"

#include <charconv>

namespace bl::installer {

namespace {

// Decides where a value comes from: a Flag never takes the next argument, while Text and Int take
// it when there is no "=value".
enum class Type { Flag, Text, Int };

struct Decl {
  const char* name;
  Type type;
  const char* help;
};

// In the order of the usage listing (by name).
constexpr Decl kDecls[] = {
    {"allow-older", Type::Flag, "allow installing an older version over a newer one"},
    {"check", Type::Flag, "look and report; change nothing"},
    {"no-launch", Type::Flag, "do not open the till at the end"},
    {"port", Type::Int, "local port (advanced; leave unset for a real till)"},
    {"root", Type::Text, "install folder (advanced)"},
    {"silent", Type::Flag, "no questions, no window"},
    {"yes", Type::Flag, "do not ask for confirmation"},
};

const Decl* find(std::string_view name) {
  for (const auto& d : kDecls)
    if (name == d.name) return &d;
  return nullptr;
}

// Matches exact spellings only, so "True" passes while "yes" and an empty value fail. On failure
// `out` keeps its old value.
bool parseBool(std::string_view v, bool& out) {
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"})
    if (v == t) return out = true, true;
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"})
    if (v == f) return out = false, true;
  return false;
}

// from_chars accepts a leading minus but no plus, so one plus is dropped first: "+80" gives 80.
// The end check refuses trailing text: "80a" stores 80 in `out` and still returns false, so
// callers must go by the return value. 2147483648 fails as out of range.
bool parseInt32(std::string_view v, int32_t& out) {
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return false;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && p == v.data() + v.size();
}

void set(Options& o, std::string_view name, bool b) {
  if (name == "silent") o.silent = b;
  else if (name == "yes") o.yes = b;
  else if (name == "check") o.check = b;
  else if (name == "no-launch") o.noLaunch = b;
  else if (name == "allow-older") o.allowOlder = b;
}

}  // namespace

ParseOutcome ParseOptions(const std::vector<std::string>& args) {
  ParseOutcome out;
  // Returns a copy of the outcome, which still holds the options read before the error.
  auto error = [&](std::string m) {
    out.kind = ParseOutcome::Error;
    out.message = std::move(m);
    return out;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // The switches of the common Windows installer tools, which deployment tools and admins
    // type out of habit: without them "/S" would end the options and the run would wait at
    // its confirmation for ever. Only these exact forms; any other "/..." is a non-option.
    if (a == "/S" || a == "/s") {
      out.options.silent = true;
      continue;
    }
    if (a == "/?") {
      out.kind = ParseOutcome::Help;
      return out;
    }
    if (a.size() < 2 || a[0] != '-') break;  // first non-option ("-" alone included)
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) break;  // "--": end of options
    std::string_view body = a.substr(dashes);
    // After the dashes are cut, "---silent" leaves "-silent" and "-=x" leaves "=x"; neither starts
    // with a name.
    if (body.empty() || body[0] == '-' || body[0] == '=') return error("bad flag syntax: " + std::string(a));
    std::string_view name = body, value;
    bool hasValue = false;
    // Splits at the first "=" only, so a value may hold more of them: "--root=D:\Till=1" gives the
    // root "D:\Till=1".
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    // Tested before the lookup because these names are not in kDecls. Returning here means that
    // later arguments are not checked, while an earlier bad one has already ended the parse with
    // an error.
    if (name == "h" || name == "help") {
      out.kind = ParseOutcome::Help;
      return out;
    }
    const Decl* d = find(name);
    if (!d) return error("flag provided but not defined: -" + std::string(name));
    if (d->type == Type::Flag) {
      // A bare flag means true and leaves the next argument alone: in "-silent false" the word
      // "false" is a non-option and ends the parse.
      bool b = true;
      if (hasValue && !parseBool(value, b))
        return error("invalid boolean value \"" + std::string(value) + "\" for -" + std::string(name));
      set(out.options, name, b);
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return error("flag needs an argument: -" + std::string(name));
      // The next argument is taken whatever it looks like, so "-root -silent" makes "-silent" the
      // root. Advancing `i` keeps it from being parsed again as an option.
      value = args[++i];
    }
    // The table has one Text and one Int entry, so the type alone picks the field. A second entry
    // of either type would need a test of the name here.
    if (d->type == Type::Text) {
      out.options.root = std::string(value);
    } else if (!parseInt32(value, out.options.port)) {
      return error("invalid value \"" + std::string(value) + "\" for flag -" + std::string(name) +
                   ": must be a whole number");
    }
  }
  return out;
}

std::string Usage(const std::string& program) {
  std::string u = "Usage of " + program + ":\n";
  for (const auto& d : kDecls) {
    u += "  -" + std::string(d.name);
    if (d.type == Type::Int) u += " int";
    if (d.type == Type::Text) u += " string";
    u += "\n    \t" + std::string(d.help) + "\n";
  }
  // The slash forms are matched directly in ParseOptions and have no table entry, so they are
  // listed by hand.
  u += "  /S\n    \tthe same as -silent\n  /?\n    \tthe same as -h\n";
  return u;
}

}  // namespace bl::installer
