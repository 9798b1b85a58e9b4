// SPDX-License-Identifier: Apache-2.0
// blobtool's option parser and JSON value: the forms scripts write
// (--opt=value, --, -, short switches), and JSON that other tools read back
// exactly (escapes, nesting, numbers) or refuse cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json.hpp"
#include "options.hpp"

namespace {

using blobtool::Args;
using blobtool::Json;
using blobtool::Options;

struct ParseCase {
  std::vector<std::string> args;
  std::string error;                    // expected error text, empty for success
  std::string dict;                     // value of --dict
  std::vector<std::string> positional;  // positional arguments
  bool force;
};

class OptionsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(OptionsParse, Forms) {
  // A row with an error checks only the error text, so its other fields are placeholders.
  const ParseCase& c = GetParam();
  // Options that take a value come first, switches second. The short -f is not declared here, yet
  // it sets --force, and -q and -v are accepted without being declared at all.
  Options opt({"--dict", "-o"}, {"--force", "--json"});
  EXPECT_EQ(opt.parse(c.args), c.error);
  if (!c.error.empty()) return;
  EXPECT_EQ(opt.get("--dict"), c.dict);
  EXPECT_EQ(opt.positional(), c.positional);
  EXPECT_EQ(opt.has("--force"), c.force);
  // A row such as -qf changes the verbosity, which outlives this Options object; putting it back
  // keeps later tests from starting quiet.
  blobtool::setVerbosity(blobtool::Verbosity::Normal);
}

// The rows fix how words are split. --dict=a=b cuts at the first '=' and keeps "a=b"; --dict=
// gives an empty value rather than an error. A lone "-" is positional, and after "--" even --dict
// is. A following word that looks like an option, as in --dict --force, is not taken as the value.
// In a cluster such as -fx the error names both the bad letter and the whole word.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsParse,
    ::testing::Values(
        ParseCase{{"--dict", "d.bin", "a"}, "", "d.bin", {"a"}, false},
        ParseCase{{"--dict=d.bin", "a"}, "", "d.bin", {"a"}, false}, ParseCase{{"--dict=", "a"}, "", "", {"a"}, false},
        ParseCase{{"--dict=a=b"}, "", "a=b", {}, false}, ParseCase{{"-", "--dict", "d"}, "", "d", {"-"}, false},
        ParseCase{{"--", "--dict", "-f"}, "", "", {"--dict", "-f"}, false}, ParseCase{{"-f", "x"}, "", "", {"x"}, true},
        ParseCase{{"-qf", "x"}, "", "", {"x"}, true}, ParseCase{{"-oOUT", "x"}, "", "", {"x"}, false},
        ParseCase{{"--dict"}, "--dict needs a value", "", {}, false},
        ParseCase{{"--dict", "--force", "a"}, "--dict needs a value", "", {}, false},
        ParseCase{{"--dict", "-f", "a"}, "--dict needs a value", "", {}, false},
        ParseCase{{"-fo"}, "-o needs a value", "", {}, false},
        ParseCase{{"--force=yes"}, "--force takes no value", "", {}, false},
        ParseCase{{"--frob=1"}, "unknown option --frob", "", {}, false},
        ParseCase{{"-x"}, "unknown option -x", "", {}, false},
        ParseCase{{"-fx"}, "unknown option -x in -fx", "", {}, false},
        ParseCase{{"-q", "-v"}, "--quiet and --verbose exclude each other", "", {}, false}));

TEST(Options, ShortOutputForms) {
  Options a({"-o"}, {});
  // A lone "-" counts as a value here, unlike a word such as -f after a valued option.
  ASSERT_EQ(a.parse({"-o", "-"}), "");
  EXPECT_EQ(a.get("-o"), "-");
  Options b({"-o"}, {});
  // The '=' after a short option is dropped, so the value is "out" and not "=out".
  ASSERT_EQ(b.parse({"-o=out"}), "");
  EXPECT_EQ(b.get("-o"), "out");
  // Switches clustered in front of a valued short option, as tar and zstd take them.
  for (const Args& args : {Args{"-fo", "out"}, Args{"-foout"}, Args{"-qfo", "out"}}) {
    // In -foout the f is a switch, and o takes the rest of the word, "out", as its value; when o
    // ends the word, the next argument is the value.
    Options c({"-o"}, {"--force"});
    ASSERT_EQ(c.parse(args), "") << args[0];
    EXPECT_EQ(c.get("-o"), "out");
    EXPECT_TRUE(c.has("--force"));
    blobtool::setVerbosity(blobtool::Verbosity::Normal);
  }
}

TEST(Options, QuietAndVerboseSetTheVerbosity) {
  Options q({}, {});
  ASSERT_EQ(q.parse({"-q"}), "");
  EXPECT_TRUE(blobtool::quiet());
  // A second parser is needed because -q and --verbose in one parse are an error. The verbosity is
  // still quiet at this point, so this also checks that --verbose replaces it.
  Options v({}, {});
  ASSERT_EQ(v.parse({"--verbose"}), "");
  EXPECT_TRUE(blobtool::verbose());
  blobtool::setVerbosity(blobtool::Verbosity::Normal);
}

TEST(Json, EscapesWhatJsonRequires) {
  EXPECT_EQ(blobtool::jsonQuote("a\"b\\c\n\t\r\b\f"), R"("a\"b\\c\n\t\r\b\f")");
  // The byte 0x7f is escaped too, although JSON would allow it as it is.
  EXPECT_EQ(blobtool::jsonQuote(std::string("\x01\x1f\x7f", 3)), R"("\u0001\u001f\u007f")");
  // UTF-8 bytes and the slash pass through unchanged.
  EXPECT_EQ(blobtool::jsonQuote("caf\xc3\xa9 /"), "\"caf\xc3\xa9 /\"");
}

TEST(Json, DocumentsPrintInOrderAndParseBack) {
  // Members print in the order they were set, which the exact text below depends on.
  Json doc = Json::object()
                 .set("name", "blob-000.bin")
                 .set("size", int64_t{131072})
                 .set("fullness", 0.5)
                 .set("ok", true)
                 .set("none", Json())
                 .set("list", Json::array().push(1).push("two").push(Json::object()))
                 .set("empty", Json::array());
  EXPECT_EQ(
      doc.dump(0),
      R"({"name":"blob-000.bin","size":131072,"fullness":0.5,"ok":true,"none":null,"list":[1,"two",{}],"empty":[]})");
  // Parses the default layout but compares the compact one, so the round trip must keep values,
  // number forms and member order, whatever white space dump() writes.
  auto back = Json::parse(doc.dump());
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->dump(0), doc.dump(0));
  EXPECT_EQ(back->find("size")->asInt(), 131072);
  EXPECT_EQ(back->find("list")->asArray().size(), 3u);
}

TEST(Json, ParsesEscapesAndSurrogatePairs) {
  // The raw string leaves the escapes for the parser. The pair d83d de00 joins to 0x10000 + (0x3d
  // << 10) + 0x200 = 0x1f600, which is the four UTF-8 bytes f0 9f 98 80.
  auto v = Json::parse(R"(["\u00e9\ud83d\ude00\/\"", -12, 1.5e3])");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(v->asArray()[0].asString(), "\xc3\xa9\xf0\x9f\x98\x80/\"");
  EXPECT_EQ(v->asArray()[1].asInt(), -12);
  EXPECT_EQ(v->asArray()[2].dump(0), "1500");
}

TEST(Json, RefusesWhatIsNotJson) {
  // Offsets count bytes from 0, and where they point depends on the error. "nul" is reported at
  // its start, but the raw newline at offset 2 is reported at 3, just past it, and the lone
  // surrogate at 7, after its six-character escape. The run of 100 brackets is refused after 65 of
  // them, so nesting depth is bounded whatever the input's length.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "invalid JSON at offset 0: unexpected end"},
      {"{\"a\":1,}", "invalid JSON at offset 7: expected a member name"},
      {"[1 2]", "invalid JSON at offset 3: expected ',' or ']'"},
      {"\"\\ud800\"", "invalid JSON at offset 7: unpaired surrogate"},
      {"\"a\nb\"", "invalid JSON at offset 3: control character in a string"},
      {"{} x", "invalid JSON at offset 3: unexpected text after the document"},
      {"nul", "invalid JSON at offset 0: expected a value"},
      {std::string(100, '['), "invalid JSON at offset 65: nested too deeply"},
  };
  for (const auto& [text, error] : cases) {
    auto v = Json::parse(text);
    // Stops the test if a text is accepted, since the next line reads an error that only a failed
    // parse holds.
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.error().text(), error) << text;
  }
}

}  // namespace
