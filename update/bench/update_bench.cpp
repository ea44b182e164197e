// Figures for the update download: base64 decoding throughput, and peak resident memory and
// throughput while streaming a large installer through korvi_update_chunk. Prints, asserts
// nothing. Usage: update_bench [MiB to stream per chunk size, default 1024]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "shell/core/app_handle.h"
#include "update/base64_chunk.h"
#include "update/file_size_signal.h"
#include "update/update_commands.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMiB = std::size_t{1024} * 1024;

// Stands in for the application so korvi_update_chunk can be given an AppHandle without a window;
// emitted events are dropped, so they don't pile up in the memory being measured.
class DiscardingBackend : public webshell::AppBackend {
 public:
  void emit(std::string_view, std::string) override {}
  void request_exit(int) override {}
  webshell::StateStore& state() override { return store_; }

 private:
  webshell::StateStore store_;
};

// The fixed seed makes every run use the same data. Only whole 8-byte words are filled, low byte
// first, so a size of 20 gives 16 random bytes and 4 zeros.
std::string random_bytes(std::size_t size) {
  std::mt19937_64 engine(42);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = engine();
    for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<char>(word >> (8 * b));
  }
  return bytes;
}

// With a line_length, CRLF follows every full line, including a last one: 57 bytes at 76 columns
// give 76 characters plus 2. Zero leaves the text unbroken.
std::string encode_base64(std::string_view bytes, std::size_t line_length = 0) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // The sixteenth covers the line breaks at 76 columns, which need 2 bytes per 57 of input.
  text.reserve(bytes.size() / 3 * 4 + bytes.size() / 16 + 8);
  std::size_t column = 0;
  auto put = [&](char c) {
    text.push_back(c);
    if (line_length != 0 && ++column == line_length) {
      text += "\r\n";
      column = 0;
    }
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Going through unsigned char keeps bytes from 0x80 up from sign-extending over their
    // neighbours. "Man" becomes 0x4D616E, split into 19, 22, 5, 46: "TWFu".
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) put(kAlphabet[(v >> shift) & 63]);
  }
  // One byte left fills two characters and two pads, "M" giving "TQ=="; two bytes fill three and
  // one pad, "Ma" giving "TWE=".
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    for (char c : {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='}) put(c);
  } else if (bytes.size() - i == 2) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    for (char c : {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='}) put(c);
  }
  return text;
}

// A "Vm..." figure of /proc/self/status, in KiB.
long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    // The colon in the prefix makes the whole field name match; stol skips the padding and stops
    // at the unit.
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

// Resets VmHWM to the current resident size.
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void bench_decoding() {
  std::printf("decode_chunk throughput (about 256 MiB of text per figure, best of 3)\n");
  std::printf("  %12s %16s %14s %14s\n", "chunk (MiB)", "layout", "text MB/s", "decoded MB/s");
  // The ul suffix gives the list one element type, which its deduction requires.
  for (std::size_t chunk : {64 * 1024ul, kMiB, 64 * kMiB}) {
    const std::string bytes = random_bytes(chunk);
    const struct {
      const char* label;
      std::string text;
    } inputs[] = {{"unbroken", encode_base64(bytes)}, {"76-column lines", encode_base64(bytes, 76)}};
    for (const auto& input : inputs) {
      // 64 KiB encodes to 87384 characters, so it is decoded 3071 times; 64 MiB unbroken, only 3
      // times.
      const std::size_t repeats = std::max<std::size_t>(1, 256 * kMiB / input.text.size());
      double best = 1e9;
      std::size_t out = 0;
      for (int run = 0; run < 3; ++run) {
        // Restarted for each run, so the total matches the time of a single run. A failed decode
        // adds nothing and shows up as a lower decoded figure.
        out = 0;
        const auto start = Clock::now();
        for (std::size_t i = 0; i < repeats; ++i) {
          auto decoded = korvi::update::decode_chunk(input.text);
          out += decoded.ok() ? decoded.value().size() : 0;
        }
        best = std::min(best, seconds_since(start));
      }
      std::printf("  %12.3f %16s %14.0f %14.0f\n", static_cast<double>(chunk) / kMiB, input.label,
                  static_cast<double>(input.text.size() * repeats) / best / 1e6, static_cast<double>(out) / best / 1e6);
    }
  }
}

void bench_streaming(std::uint64_t stream_bytes) {
  char pattern[] = "/tmp/korvi-update-bench-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern must be a writable array; afterwards it holds
  // the directory's name.
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return;
  }
  ::setenv("TMPDIR", pattern, 1);
  const webshell::AppHandle app(std::make_shared<DiscardingBackend>());

  std::printf("\nstreaming %llu MiB through korvi_update_chunk (sizes in MiB)\n",
              static_cast<unsigned long long>(stream_bytes / kMiB));
  std::printf("  %9s %9s %10s %9s %10s %12s %9s\n", "chunk", "base64", "rss before", "peak rss", "peak-base",
              "(peak-base)/chunk", "MB/s");
  for (std::size_t chunk : {64 * 1024ul, 256 * 1024ul, kMiB, 4 * kMiB}) {
    korvi::update::UpdateSession session;
    // Taken before the chunk's text exists, so that text, about 1.33 times the chunk, counts
    // towards peak-base.
    const long base_kib = status_kib("VmRSS");
    const std::string data = encode_base64(random_bytes(chunk));
    auto path = korvi::update::korvi_update_begin(session, "bench.AppImage", stream_bytes);
    if (!path.ok()) {
      std::printf("  begin failed: %s\n", path.error().c_str());
      break;
    }
    // Reset only after the raw bytes are encoded and the download has begun, so the peak covers
    // streaming rather than preparation.
    reset_peak_resident();
    const auto start = Clock::now();
    for (std::uint64_t sent = 0; sent < stream_bytes; sent += chunk) {
      auto received = korvi::update::korvi_update_chunk(app, session, data);
      if (!received.ok()) {
        std::printf("  chunk failed: %s\n", received.error().c_str());
        break;
      }
    }
    const double elapsed = seconds_since(start);
    const long peak_kib = status_kib("VmHWM");
    const double peak_over_base = static_cast<double>(peak_kib - base_kib) / 1024.0;
    // A peak 6 MiB over base with 4 MiB chunks prints a ratio of 1.50.
    std::printf("  %9.3f %9.3f %10.1f %9.1f %10.1f %12.2f %9.0f\n", static_cast<double>(chunk) / kMiB,
                static_cast<double>(data.size()) / kMiB, base_kib / 1024.0, peak_kib / 1024.0, peak_over_base,
                peak_over_base * kMiB / static_cast<double>(chunk), static_cast<double>(stream_bytes) / elapsed / 1e6);
    // Removed after each pass, so the streams of different chunk sizes don't add up on disk.
    std::filesystem::remove(path.value());
  }
  std::error_code ignored;
  // The error_code overload reports failure without throwing.
  std::filesystem::remove_all(pattern, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  korvi::update::ignore_file_size_signal();
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  bench_decoding();
  bench_streaming(mib * kMiB);
  return 0;
}
