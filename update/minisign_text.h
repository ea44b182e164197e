// The text formats of the minisign tool: the base64 line of a public key file and the four
// lines of a signature file. Only the layout is read here; nothing is verified.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvi::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};  // Ed25519
};

enum class SignedContent {
  prehashed,  // "ED": the signature covers the BLAKE2b-512 hash of the file (the default)
  whole_file, // "Ed": the signature covers the file's bytes themselves (`minisign -l`)
};

struct MinisignSignature {
  SignedContent content = SignedContent::prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over `signature` followed by the comment
};

// The longest signature text read at all; minisign's own comments stay far below it.
inline constexpr std::size_t kMaxSignatureText = std::size_t{16} * 1024;

// The base64 line of a minisign public key ("RWQ..."), surrounding blanks allowed.
std::optional<PublicKey> parse_public_key(std::string_view line);

// A signature file as `minisign -S` writes it: "untrusted comment: ...", the signature line,
// "trusted comment: ...", the global signature line, each ended by a line feed (the last one
// optional, a carriage return before it tolerated). Nothing else is accepted.
std::optional<MinisignSignature> parse_signature(std::string_view text);

}  // namespace korvi::update
