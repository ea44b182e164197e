// progress_percent over the whole range of both counters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "update/progress.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The next eight input bytes as a number; missing bytes count as zero.
std::uint64_t take_u64(const std::uint8_t*& data, std::size_t& size) {
  // Zero-filled, so a short input is padded at its low end: the first byte is the most
  // significant, and a lone 0x01 reads as 2 to the power 56.
  std::uint8_t bytes[8] = {};
  const std::size_t n = size < sizeof bytes ? size : sizeof bytes;
  std::memcpy(bytes, data, n);
  // Both arguments are references, so the next call carries on where this one stopped.
  data += n;
  size -= n;
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t received = take_u64(data, size);
  const std::uint64_t total = take_u64(data, size);
  const std::uint64_t more = take_u64(data, size);  // a second count to compare with

  const std::int32_t percent = korvi::update::progress_percent(received, total);
  check((percent == -1) == (total == 0), "-1 exactly when nothing was declared");
  // The checks below hold only for a declared total.
  if (total == 0) return 0;
  check(percent >= 0 && percent <= 100, "between 0 and 100");
  if (received == 0) check(percent == 0, "nothing received is 0");
  if (received >= total) check(percent == 100, "everything received is 100");

  // An unsigned sum that wraps comes out smaller than its first operand. It is held at the maximum
  // instead, since a wrapped count would be below the first one and fail the comparison without
  // cause.
  const std::uint64_t later = received + more < received ? UINT64_MAX : received + more;
  check(korvi::update::progress_percent(later, total) >= percent, "never goes down as bytes arrive");
  return 0;
}
