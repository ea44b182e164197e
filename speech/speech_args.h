// The pure part of speaking: how a page's text, language tag and rate become the speech
// client's argument vector. No processes here, so every rule can be checked on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::speech {

// The speech-dispatcher client, always started by name through PATH.
inline constexpr const char* kSpeechClient = "spd-say";

// Longest text handed to the client, in Unicode scalar values.
inline constexpr std::size_t kTextLimit = 400;

// The first kTextLimit characters of UTF-8 `text`; the cut never splits a character.
// Bytes that are not valid UTF-8 are kept with the character before them and never read past
// the end.
std::string_view cut_text(std::string_view text);

// True when `text` is empty or holds only characters with the Unicode White_Space property.
// Text that is not valid UTF-8 is never blank.
bool is_blank(std::string_view text);

// Whether `c` has the Unicode White_Space property.
bool is_white_space(char32_t c);

// The client's `-r` value for a rate where 1.0 is normal speed: clamped to 0.1 ... 2.0,
// scaled to -90 ... 100, computed in 32-bit float with halves rounded away from zero.
std::string rate_argument(float rate);

// The client's `-l` value: the language tag up to its first '-' or '_'.
std::string_view language_code(std::string_view lang);

// The arguments after the program name: -r RATE [-l CODE] -- TEXT. `text` is passed whole,
// so callers cut it first; "--" keeps a text that starts with '-' from being read as options.
std::vector<std::string> speech_arguments(std::string_view text, const std::optional<std::string>& lang,
                                          float rate);

}  // namespace korvi::speech
