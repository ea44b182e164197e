// Prints the update stream's throughput through the panel kit against the same stream written
// by hand on the page API, in the same run, interleaved, through the real command channel.
//   sdk_update_bench [MiB,MiB,... default 16,256] [rounds, default 3]   (run under run-under-display.sh)
// The install is answered by the benchmark itself (nothing is started), so each figure is
// begin, every chunk and the install's answer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/dispatch_command.h"
#include "harness.h"
#include "sdk_module.h"
#include "update/update_session.h"

namespace {

// `script` is pasted behind kByHand, so it can call the functions defined there as well as use
// `bytes`.
struct Variant {
  const char* label;
  const char* script;  // an expression of the run's milliseconds; `bytes` is the data
};

// The loop a panel developer writes from the README, with either base64 encoder, and the kit.
const char* kByHand = R"(
  const byHand = async (bytes, encode) => {
    const shell = window.__KORVI_SHELL__, chunk = korvi.CHUNK_SIZE, started = performance.now();
    await shell.core.invoke('korvi_update_begin', {filename: 'bench.deb', total: bytes.length});
    for (let at = 0; at < bytes.length; at += chunk) {
      await shell.core.invoke('korvi_update_chunk', {data: encode(bytes.subarray(at, at + chunk))});
    }
    await shell.core.invoke('korvi_update_install');
    return performance.now() - started;
  };
  const withBtoa = (part) => {
    let binary = '';
    for (let i = 0; i < part.length; i += 0x8000) binary += String.fromCharCode.apply(null, part.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  const withNative = (part) => part.toBase64();
  // As the kit sends: the next chunk crosses while the shell writes the one before.
  const inFlight = async (bytes, depth) => {
    const shell = window.__KORVI_SHELL__, chunk = korvi.CHUNK_SIZE, started = performance.now();
    const encode = typeof bytes.toBase64 === 'function' ? withNative : withBtoa;
    await shell.core.invoke('korvi_update_begin', {filename: 'bench.deb', total: bytes.length});
    const calls = [];
    for (let at = 0; at < bytes.length; at += chunk) {
      calls.push(shell.core.invoke('korvi_update_chunk', {data: encode(bytes.subarray(at, at + chunk))}));
      if (calls.length >= depth) await calls.shift();
    }
    await Promise.all(calls);
    await shell.core.invoke('korvi_update_install');
    return performance.now() - started;
  };
  // A Blob source is made before the clock starts.
  const kit = async (source, options = {}) => {
    const started = performance.now();
    await korvi.update.install(source, {filename: 'bench.deb', ...options});
    return performance.now() - started;
  };
)";

// The order matters: main takes entry 1 as the baseline of the last column, so a new variant must
// not displace it. That entry picks the native encoder when the engine has one, while the last
// entry uses btoa regardless.
const std::vector<Variant> kVariants = {
    {"kit, Uint8Array", "kit(bytes)"},
    {"by hand, same encoder", "byHand(bytes, typeof bytes.toBase64 === 'function' ? withNative : withBtoa)"},
    {"kit, Blob", "kit(new Blob([bytes]))"},
    {"kit, with onProgress", "kit(bytes, {onProgress: () => {}})"},
    {"by hand, two in flight", "inFlight(bytes, 2)"},
    {"by hand, btoa (README)", "byHand(bytes, withBtoa)"},
};

// Takes a copy, so sorting leaves the caller's values in round order. `values` must not be empty;
// both callers check first. For 4, 1, 3, 2 the sorted middle pair is 2 and 3, giving 2.5; for 3,
// 1, 2 the result is 2.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  std::stringstream list(argc > 1 ? argv[1] : "16,256");
  for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::atol(item.c_str()));
  // A count of 0, a negative one or text that is no number becomes one round.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  char pattern[] = "/tmp/korvi-sdk-bench.XXXXXX";
  const std::string tmp = mkdtemp(pattern);
  // Set before the app is built, so that code which looks up the temporary directory finds this
  // one, and the removal at the end takes what was stored in it.
  setenv("TMPDIR", tmp.c_str(), 1);

  e2e::LoopbackServer server;
  if (e2e::serve_panel_kit(server) == 0) {
    std::fprintf(stderr, "no kit module files in %s/src\n", KORVI_SDK_DIR);
    return 1;
  }
  server.serve_html("/panel", "<!doctype html><p>bench</p>");
  // The stream goes to the product's commands; the install is only answered.
  webshell::CommandHandler handler = [](webshell::CommandCall& call) {
    // Answered here, the install never reaches dispatch_command, while begin and the chunks take
    // the product's own path. The scripts await this answer before they stop their clocks.
    if (call.name == "korvi_update_install") {
      call.answer.resolve("not started");
      return true;
    }
    return korvi::app::dispatch_command(call);
  };
  e2e::TestApp app(server, handler);
  // The session is in place before the page opens, so no command from the page can arrive ahead of
  // it.
  app.runtime().handle().manage(std::make_shared<korvi::update::UpdateSession>());
  if (!app.open(webshell::PageLocation::remote(server.url("/panel")))) return 1;

  // A probe that fails is shown as "no" in the heading and doesn't stop the run.
  auto native = e2e::run_js(app.view(), "return typeof Uint8Array.prototype.toBase64 === 'function';");
  // Also proves that the module loads, before any time is spent on making data.
  auto chunk = e2e::run_js(app.view(), "return (await import('/sdk/index.js')).CHUNK_SIZE;");
  if (!chunk) {
    std::fprintf(stderr, "the kit did not load: %s\n", chunk.error().c_str());
    return 1;
  }
  std::printf("update stream through the real channel: the kit against the same stream by hand\n");
  std::printf("chunk %d KiB, engine base64 encoder %s, %d interleaved rounds, median (range)\n",
              chunk.value().get<int>() / 1024, native && native.value() == true ? "yes" : "no (btoa)", rounds);
  for (const long mib : sizes) {
    // getRandomValues accepts at most 65536 bytes a call, hence the steps: 16 MiB takes 256 calls.
    // The array stays on `window`, so all variants and rounds of a size send the same bytes and
    // making them is not timed.
    const std::string make =
        "const size = " + std::to_string(mib) + " * 1024 * 1024, bytes = new Uint8Array(size);"
        "for (let at = 0; at < size; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));"
        "window.__benchBytes = bytes; return size;";
    if (!e2e::run_js(app.view(), make, nullptr, 600000)) {
      std::printf("%ld MiB: could not make the data\n", mib);
      continue;
    }
    // Indexed like kVariants, whatever order the variants ran in.
    std::vector<std::vector<double>> rates(kVariants.size());
    for (int round = 0; round < rounds; ++round) {
      // With six variants, round 0 runs entries 0 to 5 and round 1 runs 5 to 0.
      for (size_t v = 0; v < kVariants.size(); ++v) {
        // Alternate the order so that neither side always runs on a warmer process.
        const size_t i = round % 2 ? kVariants.size() - 1 - v : v;
        // The import comes first because the functions in kByHand refer to `korvi`. Each function
        // starts its own clock when called, so loading the module is not counted.
        const std::string script = "const korvi = await import('/sdk/index.js');" + std::string(kByHand) +
                                   "const bytes = window.__benchBytes; return await " + kVariants[i].script + ";";
        auto run = e2e::run_js(app.view(), script, nullptr, 600000);
        // A failed run just leaves its variant with fewer figures; the other runs go on.
        if (!run) {
          std::printf("%ld MiB %s: failed: %s\n", mib, kVariants[i].label, run.error().c_str());
          continue;
        }
        // MiB per second from milliseconds: 256 MiB in 2000 ms gives 128.
        rates[i].push_back(double(mib) / (run.value().get<double>() / 1000.0));
      }
    }
    // Stays 0 when each baseline run failed; the last column then prints 0.0 instead of dividing
    // by zero.
    const double hand = rates[1].empty() ? 0 : median(rates[1]);
    std::printf("\n%ld MiB\n%-26s %10s %20s %14s\n", mib, "", "MiB/s", "range", "vs by hand");
    for (size_t i = 0; i < kVariants.size(); ++i) {
      if (rates[i].empty()) continue;
      // These are iterators into rates[i]; they stay valid because median sorts its own copy.
      const auto [low, high] = std::minmax_element(rates[i].begin(), rates[i].end());
      const double mid = median(rates[i]);
      // The last column is the difference from the baseline's median: 150 against 120 MiB/s prints
      // +25.0%, and the baseline's own row prints +0.0%.
      std::printf("%-26s %10.1f %9.1f - %-8.1f %+13.1f%%\n", kVariants[i].label, mid, *low, *high,
                  hand > 0 ? (mid / hand - 1) * 100 : 0.0);
    }
    // Drops the page's reference so that the engine can reclaim this array before the next size is
    // made; a failure here changes no figure already printed.
    static_cast<void>(e2e::run_js(app.view(), "window.__benchBytes = null; return 0;"));
  }
  std::filesystem::remove_all(tmp);
  return 0;
}
