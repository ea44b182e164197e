// Decoding one update chunk of base64 text.
#pragma once

#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace korvi::update {

inline constexpr const char* kBadBase64 = "bad base64";

// The bytes of standard base64 text. Tab, line feed, carriage return and space are skipped;
// "=" ends the text, whatever follows it; any other byte outside the alphabet fails with
// kBadBase64. No padding is required and leftover bits that make no whole byte are dropped.
webshell::Result<std::string> decode_chunk(std::string_view data);

}  // namespace korvi::update
