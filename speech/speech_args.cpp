#include "speech/speech_args.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace korvi::speech {
namespace {

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Float to int32 as a saturating cast: out-of-range values stick to the bounds, NaN is 0.
std::int32_t saturate_to_int32(float value) {
  if (std::isnan(value)) return 0;
  // 2^31 is exactly representable; every float below it and at or above -2^31 fits.
  constexpr float kTwoTo31 = 2147483648.0f;
  if (value >= kTwoTo31) return std::numeric_limits<std::int32_t>::max();
  if (value < -kTwoTo31) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::string_view cut_text(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(static_cast<unsigned char>(text[i]))) continue;
    if (characters == kTextLimit) return text.substr(0, i);
    ++characters;
  }
  return text;
}

bool is_white_space(char32_t c) {
  // GLib's spaces are the separators and tab, line feed, form feed and carriage return; the
  // White_Space property adds the line tabulation and the next-line control.
  return c == 0x000B || c == 0x0085 || g_unichar_isspace(c);
}

bool is_blank(std::string_view text) {
  // Malformed, overlong, surrogate and out-of-range sequences decode to no character, so
  // that no invalid input can pass for white space.
  for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char_validated(at, text.data() + text.size() - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_white_space(c)) return false;
  }
  return true;
}

std::string rate_argument(float rate) {
  float clamped = rate;
  if (clamped < 0.1f) {
    clamped = 0.1f;
  } else if (clamped > 2.0f) {
    clamped = 2.0f;
  }
  // Every step stays in float: the client's scale is fixed by 32-bit arithmetic, and doing it
  // in double moves some rates (0.115, 0.425, 0.475, ...) to the neighbouring step.
  const float scaled = (clamped - 1.0f) * 100.0f;
  const std::int32_t step = std::clamp(saturate_to_int32(std::round(scaled)), -100, 100);
  return std::to_string(step);
}

std::string_view language_code(std::string_view lang) {
  return lang.substr(0, lang.find_first_of("-_"));
}

std::vector<std::string> speech_arguments(std::string_view text, const std::optional<std::string>& lang,
                                          float rate) {
  std::vector<std::string> args{"-r", rate_argument(rate)};
  if (lang) {
    args.emplace_back("-l");
    args.emplace_back(language_code(*lang));
  }
  args.emplace_back("--");
  args.emplace_back(text);
  return args;
}

}  // namespace korvi::speech
