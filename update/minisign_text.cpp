/*
 * Decodes minisign key and signature text into fixed-size arrays and refuses whatever departs from
 * the layout. Both parsers give decode_exact the byte count they expect, then cut the result at
 * fixed offsets: two algorithm letters, eight bytes of key id, then the key or signature. A
 * failure at any step yields nullopt, never a partly filled value.
 */
#include "update/minisign_text.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace korvi::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Exactly `size` bytes of standard, padded base64, and nothing else.
bool decode_exact(std::string_view text, std::uint8_t* out, std::size_t size) {
  // Padded base64 takes four characters for each started group of three bytes: a 42-byte key needs
  // 56, the 74-byte signature 100 and the 64-byte global signature 88.
  if (text.size() != (size + 2) / 3 * 4) return false;
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  // Given an end pointer, the decoder can stop at a foreign character and still report success, so
  // both the byte count and the stopping point must match.
  return length == size && end == text.data() + text.size();
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Printable text only: comments are shown to people, and control bytes have no business there.
bool is_comment_text(std::string_view text) {
  // The unsigned type matters: bytes from 0x80 up pass, so UTF-8 comments are accepted, where a
  // signed char would make them negative and fail the first test.
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t') return false;
    if (c == 0x7F) return false;
  }
  return true;
}

// Splits at line feeds; a carriage return before a line feed belongs to the line break.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A text that ends in a line feed empties `text` and adds no further line, so "a\nb" and
    // "a\nb\n" both give two lines.
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view line) {
  std::uint8_t bytes[2 + 8 + 32];
  if (!decode_exact(trim_blanks(line), bytes, sizeof bytes)) return std::nullopt;
  if (bytes[0] != 'E' || bytes[1] != 'd') return std::nullopt;
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes + 2, key.key_id.size());
  std::memcpy(key.key.data(), bytes + 10, key.key.size());
  return key;
}

std::optional<MinisignSignature> parse_signature(std::string_view text) {
  if (text.size() > kMaxSignatureText) return std::nullopt;
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() != 4) return std::nullopt;
  if (!lines[0].starts_with(kUntrustedPrefix) || !is_comment_text(lines[0])) return std::nullopt;
  if (!lines[2].starts_with(kTrustedPrefix) || !is_comment_text(lines[2])) return std::nullopt;

  std::uint8_t signature_bytes[2 + 8 + 64];
  // Unlike the public key line, this one is not trimmed: a single trailing blank changes the
  // length and is refused.
  if (!decode_exact(lines[1], signature_bytes, sizeof signature_bytes)) return std::nullopt;
  MinisignSignature signature;
  if (signature_bytes[0] == 'E' && signature_bytes[1] == 'D') {
    signature.content = SignedContent::prehashed;
  } else if (signature_bytes[0] == 'E' && signature_bytes[1] == 'd') {
    signature.content = SignedContent::whole_file;
  } else {
    return std::nullopt;
  }
  std::memcpy(signature.key_id.data(), signature_bytes + 2, signature.key_id.size());
  std::memcpy(signature.signature.data(), signature_bytes + 10, signature.signature.size());
  // Kept byte for byte, because verify_signed_file checks the global signature over exactly this
  // text; trimming a trailing blank would break that check.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  if (!decode_exact(lines[3], signature.global_signature.data(), signature.global_signature.size())) {
    return std::nullopt;
  }
  return signature;
}

}  // namespace korvi::update
