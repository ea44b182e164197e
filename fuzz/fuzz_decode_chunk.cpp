// decode_chunk on arbitrary text, checked against a plain one-character-at-a-time decoder
// of the same rules, against GLib for canonical base64, and by round trips through GLib's
// encoder (with and without line breaks).
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "update/base64_chunk.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The chunk rules with nothing clever in them: blanks skipped, "=" ends the text, any other
// byte outside the alphabet fails, bits that make no whole byte are dropped.
std::optional<std::string> reference_decode(std::string_view data) {
  std::string out;
  std::uint32_t bits = 0;
  int pending = 0;
  for (const unsigned char c : data) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    if (c == '=') break;
    const int value = sextet(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFu;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<char>((bits >> pending) & 0xFFu));
    }
  }
  return out;
}

// RFC 4648 text as an encoder writes it: whole quanta of the alphabet, with one or two "="
// only at the end of the last one, and no blanks.
bool is_canonical(std::string_view data) {
  if (data.size() % 4 != 0) return false;
  std::size_t padding = 0;
  while (padding < data.size() && data[data.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return false;
  for (std::size_t i = 0; i + padding < data.size(); ++i)
    if (sextet(static_cast<unsigned char>(data[i])) < 0) return false;
  return true;
}

std::string glib_decode(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string out(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return out;
}

std::string glib_encode(std::string_view bytes, bool break_lines) {
  // Room for the text, the closing quantum and a line break every 76 characters, with margin
  // over what the GLib manual asks for.
  const std::size_t plain = (bytes.size() / 3 + 2) * 4 + 8;
  std::string out(plain + plain / 76 + 2, '\0');
  gint state = 0;
  gint save = 0;
  gsize written = g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                       break_lines, out.data(), &state, &save);
  written += g_base64_encode_close(break_lines, out.data() + written, &state, &save);
  out.resize(written);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const webshell::Result<std::string> decoded = korvi::update::decode_chunk(text);
  const std::optional<std::string> expected = reference_decode(text);
  check(decoded.ok() == expected.has_value(), "accepts exactly what the plain decoder accepts");
  if (decoded) {
    if (decoded.value().size() > size * 3 / 4 + 3) fail("output fits the reserved 3 bytes per 4 characters + 3");
    check(decoded.value() == *expected, "same bytes as the plain decoder");
    if (is_canonical(text)) check(decoded.value() == glib_decode(std::string(text)), "same bytes as GLib");
  } else {
    check(decoded.error() == korvi::update::kBadBase64, "the one failure text");
  }

  // The input as raw bytes: what GLib encodes, the chunk decoder must give back.
  for (const bool break_lines : {false, true}) {
    const std::string encoded = glib_encode(text, break_lines);
    const webshell::Result<std::string> round_trip = korvi::update::decode_chunk(encoded);
    check(round_trip.ok() && round_trip.value() == text, "decodes GLib's encoding back to the input");
  }
  return 0;
}
