// Prints the self-update's streaming figures through the real command channel: throughput per
// chunk size and the process's peak resident memory growth while streaming.
//   update_stream_bench [MiB per chunk size, default 256]   (run under run-under-display.sh)
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/dispatch_command.h"
#include "harness.h"
#include "update/update_session.h"

namespace {

// Finds the line that begins with `field` and returns its number. In "VmHWM:   123456 kB" the + 1
// steps over the colon, atol skips the blanks and stops at the unit, giving 123456. The result is
// -1 if no line begins with the name.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1);
  return -1;
}

// Writing 5 sets VmHWM back to the current resident size, so each chunk size is measured from its
// own start. The temporary stream closes at the end of the statement, so the reset is done before
// the next reading.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int run(int argc, char** argv) {
  const long mib_per_size = argc > 1 ? std::atol(argv[1]) : 256;
  char pattern[] = "/tmp/korvi-stream-bench.XXXXXX";
  const std::string tmp = mkdtemp(pattern);
  setenv("TMPDIR", tmp.c_str(), 1);

  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><p>bench</p>");
  e2e::TestApp app(server, korvi::app::dispatch_command);
  app.runtime().handle().manage(std::make_shared<korvi::update::UpdateSession>());
  if (!app.open(webshell::PageLocation::remote(server.url("/panel")))) return 1;

  std::printf("update stream through the real channel, %ld MiB per chunk size\n", mib_per_size);
  std::printf("%10s %12s %12s %16s\n", "chunk", "MiB/s", "seconds", "peak RSS growth");
  for (const int chunk_kib : {64, 256, 1024, 4096}) {
    reset_peak();
    const long peak_before = status_kib("VmHWM");
    // At 256 MiB, 64 KiB chunks make 4096 calls and 4096 KiB chunks make 64. The data is built and
    // encoded once, before the clock starts, so only the chunk calls are timed. fromCharCode takes
    // slices of 32768 bytes because apply passes every byte as an argument, and engines limit
    // their number.
    const std::string script =
        "const shell = window.__KORVI_SHELL__;"
        "const chunk = " + std::to_string(chunk_kib) + " * 1024, chunks = Math.max(1, Math.floor(" +
        std::to_string(mib_per_size) + " * 1024 / " + std::to_string(chunk_kib) + "));"
        "const bytes = new Uint8Array(chunk); let seed = 2463534242;"
        "for (let i = 0; i < chunk; i++) { seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5; bytes[i] = seed & 255; }"
        "let binary = ''; for (let i = 0; i < chunk; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));"
        "const data = btoa(binary);"
        "const path = await shell.core.invoke('korvi_update_begin', {filename: 'bench.deb', total: chunk * chunks});"
        "const started = performance.now();"
        "for (let i = 0; i < chunks; i++) await shell.core.invoke('korvi_update_chunk', {data});"
        "return {path, seconds: (performance.now() - started) / 1000, bytes: chunk * chunks};";
    auto run = e2e::run_js(app.view(), script, nullptr, 600000);
    if (!run) {
      std::printf("%8d KiB  failed: %s\n", chunk_kib, run.error().c_str());
      continue;
    }
    const double seconds = run.value()["seconds"];
    // The page's own byte count is used, as rounding can change the volume: asked for 1 MiB in
    // 4096 KiB chunks, it still sends one whole chunk, 4 MiB.
    const double mib = double(run.value()["bytes"]) / (1024.0 * 1024.0);
    // Removed before the next size starts, so the streamed files do not pile up on disk.
    std::remove(std::string(run.value()["path"]).c_str());
    std::printf("%8d KiB %12.1f %12.2f %13.1f MiB\n", chunk_kib, mib / seconds, seconds,
                (status_kib("VmHWM") - peak_before) / 1024.0);
  }
  std::filesystem::remove_all(tmp);
  return 0;
}

}  // namespace

// A benchmark that cannot run says why and fails.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "update_stream_bench: %s\n", error.what());
    return 1;
  }
}
