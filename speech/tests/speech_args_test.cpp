#include "speech/speech_args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace korvi::speech {
namespace {

using namespace std::string_literals;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// UTF-8 of one code point, built by hand so that the tests do not lean on the decoder they check.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

struct RateCase {
  float rate;
  const char* argument;
};

TEST(RateArgument, MapsTheRateToTheClientScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const RateCase cases[] = {
      {2.0f, "100"}, {2.5f, "100"}, {1e30f, "100"}, {inf, "100"},
      {1.5f, "50"}, {1.25f, "25"},
      {1.125f, "13"},   // 12.5: a half goes away from zero
      {1.0f, "0"},
      {0.875f, "-13"},  // -12.5: away from zero, not to even and not up
      {0.75f, "-25"}, {0.5f, "-50"}, {0.15f, "-85"},
      {0.1f, "-90"}, {0.05f, "-90"}, {0.0f, "-90"}, {-0.0f, "-90"}, {-1.0f, "-90"}, {-inf, "-90"},
      {nan, "0"},       // not a number survives the clamp and converts to 0
      {1.994f, "99"}, {1.996f, "100"}, {1.01f, "1"}, {0.99f, "-1"},
      // In 32-bit float these land one step away from where double arithmetic puts them.
      {0.115f, "-89"}, {0.425f, "-58"}, {0.475f, "-52"},
  };
  for (const RateCase& c : cases) {
    EXPECT_EQ(rate_argument(c.rate), c.argument) << "rate " << c.rate;
  }
}

TEST(RateArgument, GrowsWithTheRateAndStaysAPlainDecimalOnTheScale) {
  // Samples float bit patterns from 0 up to 2.25, so every exponent in and around the range
  // is covered.
  int previous = -100;
  for (std::uint32_t bits = 0; bits <= 0x40100000u; bits += 1009) {
    float rate;
    std::memcpy(&rate, &bits, sizeof rate);
    const std::string argument = rate_argument(rate);
    ASSERT_FALSE(argument.empty());
    ASSERT_EQ(argument.find_first_not_of("-0123456789"), std::string::npos) << argument;
    ASSERT_FALSE(argument.size() > 1 && (argument[0] == '0' || argument.substr(0, 2) == "-0")) << argument;
    const int value = std::stoi(argument);
    ASSERT_GE(value, previous) << "rate " << rate;
    ASSERT_LE(value, 100) << "rate " << rate;
    previous = value;
  }
  EXPECT_EQ(previous, 100);
}

TEST(LanguageCode, IsTheTagUpToTheFirstHyphenOrUnderscore) {
  const std::pair<std::string, std::string> cases[] = {
      {"fa-IR", "fa"}, {"en_US", "en"}, {"EN-gb", "EN"}, {"de", "de"},
      {"zh-Hant_TW", "zh"}, {"sr_Latn-RS", "sr"}, {" fa -IR", " fa "},
      {"", ""}, {"-IR", ""}, {"_US", ""}, {"-", ""},
      {"fa-I\0R"s, "fa"}, {"f\0a-IR"s, "f\0a"s},
  };
  for (const auto& [lang, code] : cases) {
    EXPECT_EQ(language_code(lang), code) << "lang '" << lang << "'";
  }
}

TEST(CutText, KeepsTheFirst400Characters) {
  const std::string cjk = utf8(0x8A9E);       // 3 bytes
  const std::string emoji = utf8(0x1F600);    // 4 bytes
  const std::string persian = utf8(0x0634);   // 2 bytes
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"hello", "hello"},
      {repeat("a", 400), repeat("a", 400)},
      {repeat("a", 401), repeat("a", 400)},
      {repeat("a", 1000), repeat("a", 400)},
      {repeat(cjk, 400), repeat(cjk, 400)},
      {repeat(cjk, 401), repeat(cjk, 400)},
      {repeat(emoji, 401), repeat(emoji, 400)},
      {repeat("a", 399) + emoji + "b", repeat("a", 399) + emoji},
      {repeat(persian + "a", 201), repeat(persian + "a", 200)},
      {repeat("a", 400) + "\0"s, repeat("a", 400)},
      {repeat("a", 399) + "\0"s, repeat("a", 399) + "\0"s},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(cut_text(text), expected) << "text of " << text.size() << " bytes";
  }
}

TEST(CutText, StaysInsideMalformedInput) {
  // A truncated sequence at the end, stray continuation bytes and bytes that never start a
  // character: the cut only looks at bytes it has, and returns a prefix.
  const std::string cases[] = {
      "\xE8\xAA"s, "\x80\x80\x80"s, repeat("a", 400) + "\xE8"s,
      repeat("\xFF", 500), repeat("\xE8\xAA\x9E\x9E", 450),
  };
  for (const std::string& text : cases) {
    const std::string_view cut = cut_text(text);
    EXPECT_EQ(cut.data(), text.data());
    EXPECT_LE(cut.size(), text.size());
  }
  EXPECT_EQ(cut_text(repeat("\xFF", 500)).size(), 400u);
  EXPECT_EQ(cut_text(repeat("a", 400) + "\x80\x80"s).size(), 402u);  // stray bytes join the 400th
}

TEST(IsWhiteSpace, HoldsExactlyTheWhiteSpaceProperty) {
  const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                            0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  std::size_t count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool expected = std::find(std::begin(white), std::end(white), c) != std::end(white);
    ASSERT_EQ(is_white_space(c), expected) << std::hex << "U+" << static_cast<unsigned>(c);
    count += expected;
  }
  EXPECT_EQ(count, std::size(white));
}

TEST(IsBlank, AcceptsOnlyWhiteSpace) {
  const std::string all_white = "\t\n\v\f\r " + utf8(0x85) + utf8(0xA0) + utf8(0x1680) + utf8(0x2000) +
                                utf8(0x2005) + utf8(0x200A) + utf8(0x2028) + utf8(0x2029) + utf8(0x202F) +
                                utf8(0x205F) + utf8(0x3000);
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"   ", true},
      {"\t\t", true},
      {"\n\r\n", true},
      {utf8(0xA0) + utf8(0xA0), true},
      {all_white, true},
      {repeat(utf8(0x3000), 400), true},
      {" a ", false},
      {"\0"s, false},
      {" \0 "s, false},
      // Close to white space but without the property; isspace or g_unichar_isspace say
      // otherwise for some of them.
      {utf8(0x1C) + utf8(0x1D) + utf8(0x1E) + utf8(0x1F), false},
      {utf8(0x200B), false},
      {utf8(0x180E), false},
      {utf8(0xFEFF), false},
      {utf8(0x2060), false},
      // Invalid UTF-8 is not white space, even where a lax decoder would find a blank.
      {"\xC0\xA0"s, false},           // overlong U+0020
      {"\xE0\x80\xA0"s, false},       // overlong U+0020
      {"\xC2"s, false},               // truncated U+00A0
      {" \xE3\x80"s, false},          // truncated U+3000
      {"\xA0"s, false},               // continuation byte alone
      {"\xED\xA0\x80"s, false},       // surrogate
      {"\xF4\x90\x80\x80"s, false},   // beyond U+10FFFF
  };
  for (const auto& [text, blank] : cases) {
    EXPECT_EQ(is_blank(text), blank) << "text of " << text.size() << " bytes";
  }
}

TEST(SpeechArguments, AreRateThenLanguageThenMarkerThenText) {
  struct Case {
    std::string text;
    std::optional<std::string> lang;
    float rate;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"hello", std::nullopt, 1.0f, {"-r", "0", "--", "hello"}},
      {"salam", "fa-IR", 1.5f, {"-r", "50", "-l", "fa", "--", "salam"}},
      {"x", "", 0.5f, {"-r", "-50", "-l", "", "--", "x"}},
      {"-C", "en_US", 2.0f, {"-r", "100", "-l", "en", "--", "-C"}},
      {"--help", std::nullopt, 0.1f, {"-r", "-90", "--", "--help"}},
      {"  padded\n", std::nullopt, 1.0f, {"-r", "0", "--", "  padded\n"}},
      {"a\0b"s, "f\0a"s, 1.0f, {"-r", "0", "-l", "f\0a"s, "--", "a\0b"s}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speech_arguments(c.text, c.lang, c.rate), c.args) << "text '" << c.text << "'";
  }
}

}  // namespace
}  // namespace korvi::speech
