#include "update/base64_chunk.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace korvi::update {
namespace {

// Table entries below 64 are sextet values; the others have a bit of 0xC0 set, so one OR
// over four entries tells whether all four are plain alphabet characters.
constexpr std::uint8_t kSkip = 0x40;
constexpr std::uint8_t kEnd = 0x41;
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  for (unsigned char blank : {'\t', '\n', '\r', ' '}) table[blank] = kSkip;
  table['='] = kEnd;
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

// Writes the 24 bits of a quantum as three bytes, most significant first, plus one byte of
// no meaning after them.
inline void store_quantum(unsigned char* dst, std::uint32_t quantum) {
  const std::uint32_t word = __builtin_bswap32(quantum << 8);
  std::memcpy(dst, &word, sizeof word);
}

}  // namespace

webshell::Result<std::string> decode_chunk(std::string_view data) {
  std::string out;
  out.resize(data.size() / 4 * 3 + 3);
  auto* const first = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* dst = first;

  const auto* src = reinterpret_cast<const unsigned char*>(data.data());
  const auto* const end = src + data.size();
  std::uint32_t bits = 0;   // the sextets of the current quantum
  int sextets = 0;          // how many of them, 0 to 3

  while (src < end) {
    if (sextets == 0) {
      // Whole quanta of alphabet characters, the common case, go two at a time. Each quantum
      // is stored as one 4-byte word whose last byte the next store overwrites; the buffer's
      // three spare bytes make room for the final one.
      while (end - src >= 8) {
        const std::uint32_t a = kTable[src[0]], b = kTable[src[1]], c = kTable[src[2]], d = kTable[src[3]];
        const std::uint32_t e = kTable[src[4]], f = kTable[src[5]], g = kTable[src[6]], h = kTable[src[7]];
        if ((a | b | c | d | e | f | g | h) & 0xC0) break;
        store_quantum(dst, a << 18 | b << 12 | c << 6 | d);
        store_quantum(dst + 3, e << 18 | f << 12 | g << 6 | h);
        dst += 6;
        src += 8;
      }
      if (end - src >= 4) {
        const std::uint32_t a = kTable[src[0]], b = kTable[src[1]], c = kTable[src[2]], d = kTable[src[3]];
        if (((a | b | c | d) & 0xC0) == 0) {
          store_quantum(dst, a << 18 | b << 12 | c << 6 | d);
          dst += 3;
          src += 4;
        }
      }
      if (src == end) break;
    }
    const std::uint8_t value = kTable[*src++];
    if (value < 64) {
      bits = bits << 6 | value;
      if (++sextets == 4) {
        dst[0] = static_cast<unsigned char>(bits >> 16);
        dst[1] = static_cast<unsigned char>(bits >> 8);
        dst[2] = static_cast<unsigned char>(bits);
        dst += 3;
        bits = 0;
        sextets = 0;
      }
    } else if (value == kSkip) {
      continue;
    } else if (value == kEnd) {
      break;
    } else {
      return webshell::Failure{kBadBase64};
    }
  }

  // Two sextets hold one whole byte, three hold two; the bits left over are dropped.
  if (sextets == 2) {
    *dst++ = static_cast<unsigned char>(bits >> 4);
  } else if (sextets == 3) {
    *dst++ = static_cast<unsigned char>(bits >> 10);
    *dst++ = static_cast<unsigned char>(bits >> 2);
  }
  out.resize(static_cast<std::size_t>(dst - first));
  return out;
}

}  // namespace korvi::update
