// The small layers: error values, paths and JSON records.
#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/base/path.h"
#include "internal/base/result.h"
#include "tests/support/std_path.h"

namespace bl {
namespace {

TEST(Error, WrapsPlainAndSentinels) {
  // An error made by Sentinel is matched by identity: Is finds it again through Wrap, while
  // another error with the very same text does not match.
  static const Error sentinel = Error::Sentinel("simulated power cut");
  // Wrap puts its context in front of the text, so "port busy" wrapped with "stop" reads "stop:
  // port busy"; Plain then shows that technical text in parentheses after the sentence for people.
  Error tech = Error::New("port busy").Wrap("stop");
  Error plain = Error::Plain("Something else is using the port.", tech);
  EXPECT_EQ(plain.Text(), "Something else is using the port. (stop: port busy)");
  EXPECT_EQ(plain.PlainText().value(), "Something else is using the port.");
  EXPECT_EQ(plain.Cause()->Text(), "stop: port busy");
  EXPECT_FALSE(plain.Is(sentinel));
  EXPECT_TRUE(sentinel.Wrap("after switch").Is(sentinel));
  EXPECT_FALSE(Error::New("simulated power cut").Is(sentinel)) << "identity, not text";
  EXPECT_EQ(ErrText(Ok()), "<nil>");
  EXPECT_EQ(ErrText(Fail(Error::New("exit status 3"))), "exit status 3");
}

TEST(Error, KeepsTheOperatingSystemCode) {
  Error e = Error::FromCode(std::make_error_code(std::errc::no_such_file_or_directory), "open x").Wrap("read");
  EXPECT_TRUE(e.NotFound());
  // Searching backwards from position 0 can only match at the start, so this checks the prefix
  // alone; the rest is the system's own wording, which differs between platforms.
  EXPECT_EQ(e.Text().rfind("read: open x: ", 0), 0u) << e.Text();
  EXPECT_FALSE(Error::New("x").NotFound());
  EXPECT_TRUE(ErrInvalid().Wrap("current.json").Is(ErrInvalid()));
  EXPECT_EQ(ErrInvalid().Text(), "invalid argument");
}

TEST(Path, CleansAndJoinsNatively) {
  const std::string s(1, PathSep());
  auto n = [&](std::string p) {  // write test paths with '/', compare in native form
    for (char& c : p)
      if (c == '/') c = PathSep();
    return p;
  };
  EXPECT_EQ(Join("", "data"), "data");
  EXPECT_EQ(Join(n("/r/"), "data/run"), n("/r/data/run"));
  // The doubled separator collapses, "." vanishes, ".." takes "c" away and the trailing separator
  // is dropped.
  EXPECT_EQ(Clean(n("/a//b/./c/../d/")), n("/a/b/d"));
  EXPECT_EQ(Clean(n("/..")), n("/"));
  // The first ".." cancels "a" and the second has nothing left to cancel, so it stays; under a
  // root, as in the case before, it is dropped instead.
  EXPECT_EQ(Clean(n("a/../..")), "..");
  EXPECT_EQ(Dir(n("/r/data/x.json")), n("/r/data"));
  EXPECT_EQ(Base(n("/r/data/x.json")), "x.json");
  EXPECT_EQ(FromSlash("css/app.css"), n("css/app.css"));
  EXPECT_EQ(Quote("a\\b\"c"), "\"a\\\\b\\\"c\"");
  // Drive letters mean something only where the backslash separates. "C:\" must keep its
  // separator, because "C:" alone names the current folder of that drive.
  if (PathSep() == '\\') {
    EXPECT_EQ(Clean("C:\\Till\\"), "C:\\Till");
    EXPECT_EQ(Clean("C:\\"), "C:\\");
    EXPECT_EQ(Clean("C:/Till//bin"), "C:\\Till\\bin");
    EXPECT_EQ(Join("C:\\Till\\", "bin\\brightledge-epos.exe"), "C:\\Till\\bin\\brightledge-epos.exe");
  }
}

TEST(Path, RoundTripsUtf8) {
  const std::string name = "caf\xc3\xa9-\xe2\x82\xac";
  EXPECT_EQ(FromPath(ToPath(name)), name);
}

TEST(Path, TellsWellFormedUtf8) {
  // The valid and refused rows meet at the limits: f4 8f bf bf is U+10FFFF and f4 90 80 80 would
  // be U+110000. Overlong rows spell "/" in more bytes than it needs. Literals such as "a\x80" "b"
  // are split because a hex escape would otherwise take the following "b" as another digit.
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"ASCII", "/opt/brightledge/epos", true},
      {"two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\xba", true},
      {"the highest code point", "\xf4\x8f\xbf\xbf", true},
      {"Latin-1 byte", "caf\xe9", false},
      {"lone continuation byte", "a\x80" "b", false},
      {"cut short at the end", "till-\xe2\x82", false},
      {"overlong slash", "a\xc0\xaf" "b", false},
      {"overlong three-byte", "\xe0\x80\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"0xFF", "\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidUTF8(c.text), c.valid) << c.name;
}

TEST(Json, WritesRecordsInOrderWithMarkupEscaped) {
  Json j;
  // "z" goes in before "a", so sorted keys would fail the comparisons below.
  j["z"] = "a<b>&c";
  j["a"] = 1;
  j["path"] = "C:\\Till";
  EXPECT_EQ(DumpIndented(j), "{\n  \"z\": \"a\\u003cb\\u003e\\u0026c\",\n  \"a\": 1,\n  \"path\": \"C:\\\\Till\"\n}");
  EXPECT_EQ(DumpCompact(j), "{\"z\":\"a\\u003cb\\u003e\\u0026c\",\"a\":1,\"path\":\"C:\\\\Till\"}");
  Json bad;
  // These bytes are not valid UTF-8. The resulting text is not compared; the call only has to
  // return.
  bad["s"] = std::string("\xff\xfe");
  EXPECT_NO_FATAL_FAILURE((void)DumpCompact(bad));
}

TEST(Json, DecodesStrictlyAndIgnoresUnknownKeys) {
  // The integer rows sit at the type limits: 2147483648 is one more than an int32_t holds,
  // -2147483648 is the lowest it holds, and the twenty-digit number exceeds int64_t. A null is
  // accepted for a field, a number in quotes or a fraction is not.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"s":"x","n":5,"i":7,"b":true,"extra":[1,2]})", true},
      {R"({"s":null,"n":null})", true},
      {R"({"s":5})", false},
      {R"({"n":1.5})", false},
      {R"({"n":99999999999999999999})", false},
      {R"({"i":2147483648})", false},
      {R"({"i":-2147483648})", true},
      {R"({"b":"true"})", false},
      {R"([1])", false},
  };
  for (const auto& c : cases) {
    auto j = ParseJSON(c.text);
    // Each text is valid JSON, even "[1]", so a refusal has to come from the Decoder; the
    // assertion also guards the dereference of j below.
    ASSERT_TRUE(j) << c.text;
    std::string s;
    int64_t n = 0;
    int32_t i = 0;
    bool b = false;
    Decoder d(*j, "test");
    d.Str("s", s).Int64("n", n).Int32("i", i).Bool("b", b);
    EXPECT_EQ(d.ok(), c.ok) << c.text << ": " << ErrText(d.Done());
  }
}

TEST(Json, ReportsSyntaxErrorsWithoutThrowing) {
  for (const char* t : {"", "{", "{\"a\":}", "nul", "{\"a\":1}x"}) {
    auto j = ParseJSON(t);
    // Stops the test here if parsing succeeds, since the next line needs an error to read.
    ASSERT_FALSE(j) << t;
    EXPECT_FALSE(j.error().Text().empty());
  }
}

}  // namespace
}  // namespace bl
