#include "speech/speech_args.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace korvi::speech {
namespace {

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the character at `pos` and moves `pos` past it. Malformed, overlong, surrogate and
// out-of-range sequences yield nothing, so that no invalid input can pass for white space.
std::optional<char32_t> next_scalar(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation_byte(byte)) return std::nullopt;
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  pos += length;
  return value;
}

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
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return false;
  }
}

bool is_blank(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> c = next_scalar(text, pos);
    if (!c || !is_white_space(*c)) return false;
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
