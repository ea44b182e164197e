#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/json_text.h"

namespace {

TEST(JsonText, StringLiteralsCannotBreakOutOfTheirQuotes) {
  struct Case {
    std::string input;
    std::string literal;
  };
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
  const nlohmann::json value = {{"a", 1}, {"b", {true, nullptr, "x"}}};
  EXPECT_EQ(webshell::to_json_text(value), R"({"a":1,"b":[true,null,"x"]})");
}

}  // namespace
