/*
 * Checks the JSON text helpers: string literals made of printable ASCII alone, compact output, and
 * the repair of unpaired surrogate escapes. The repair works on the text before parsing, because
 * nlohmann's parser rejects a lone surrogate.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/core/json_text.h"

namespace {

TEST(JsonText, StringLiteralsCannotBreakOutOfTheirQuotes) {
  struct Case {
    std::string input;
    std::string literal;
  };
  // The NUL case passes its length, 8, since construction from a plain C string would stop at the
  // NUL.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"quote\" backslash\\", "\"quote\\\" backslash\\\\\""},
      {"</script><script>", "\"</script><script>\""},
      {"line\nbreak\r\t", "\"line\\nbreak\\r\\t\""},
      {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},  // JavaScript line terminators
      {"\xD9\xBE", "\"\\u067e\""},                         // non-ASCII is escaped too
      {"bad \xFF utf8", "\"bad \\ufffd utf8\""},           // invalid UTF-8 is replaced, not passed on
  };
  for (const Case& c : cases) {
    const std::string literal = webshell::json_string_literal(c.input);
    EXPECT_EQ(literal, c.literal);
    for (unsigned char ch : literal) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << literal;
  }
}

TEST(JsonText, ValuesStayCompact) {
  // The inner braces become an array because their elements are not all key and value pairs.
  const nlohmann::json value = {{"a", 1}, {"b", {true, nullptr, "x"}}};
  EXPECT_EQ(webshell::to_json_text(value), R"({"a":1,"b":[true,null,"x"]})");
}

TEST(JsonText, LoneSurrogatesBecomeReplacementCharacters) {
  struct Case {
    const char* input;
    const char* output;
  };
  for (const Case& c : {Case{R"("a\ud83d")", R"("a\ufffd")"},
                        Case{R"("\ude00x")", R"("\ufffdx")"},
                        Case{R"("\ud83d\ude00")", R"("\ud83d\ude00")"},        // a pair stays
                        Case{R"("\ud83d\ud83d\ude00")", R"("\ufffd\ud83d\ude00")"},
                        Case{R"("\\ud83d")", R"("\\ud83d")"},                   // an escaped backslash
                        Case{R"("\n\u0041\"")", R"("\n\u0041\"")"},
                        Case{R"("\ud83")", R"("\ud83")"}}) {
    EXPECT_EQ(webshell::replace_lone_surrogates(c.input), c.output) << c.input;
  }
  const auto parsed = nlohmann::json::parse(webshell::replace_lone_surrogates(R"({"text":"abc\ud83d"})"));
  EXPECT_EQ(parsed["text"], "abc\xEF\xBF\xBD");
}

}  // namespace
