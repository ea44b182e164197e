// Figures of the page-to-native command channel in the real web view: the round trip of a
// small call and the throughput of a large string body. Prints them; asserts nothing.
//   run-under-display.sh channel_bench
// Measure an optimised build (the project's default RelWithDebInfo): without optimisation,
// parsing the JSON body alone takes most of a large call's time.
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace {

struct Spread {
  double median = 0, p99 = 0, mean = 0;
};

Spread spread(std::vector<double> samples) {
  Spread s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  s.median = samples[samples.size() / 2];
  s.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  for (double v : samples) s.mean += v;
  s.mean /= double(samples.size());
  return s;
}

// Runs an async function body in the page and returns its JSON result. Unlike the test
// harness, which polls, this blocks in the main loop, so that no polling delay is measured.
std::string run_page(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool done = false;
    std::string json, error;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          g_autofree gchar* text = jsc_value_to_json(value, 0);
          out->json = text ? text : "null";
          g_object_unref(value);
        } else {
          out->error = error ? error->message : "no result";
        }
        if (error) g_error_free(error);
        out->done = true;
      },
      &outcome);
  while (!outcome.done) g_main_context_iteration(nullptr, TRUE);
  if (!outcome.error.empty()) {
    std::fprintf(stderr, "page script failed: %s\n", outcome.error.c_str());
    std::exit(1);
  }
  return outcome.json;
}

}  // namespace

namespace {

int run() {
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><meta charset=utf-8><p>bench</p>");
  // Each arrival of a small call, on the native side's monotonic clock: with the page awaiting
  // every call before making the next, the time between two arrivals is one full round trip.
  auto arrivals = std::make_shared<std::vector<gint64>>();
  e2e::TestApp app(server, [arrivals](webshell::CommandCall& call) {
    if (call.name == "tts_stop") arrivals->push_back(g_get_monotonic_time());
    call.answer.resolve(nullptr);
    return true;
  });
  if (!app.open(webshell::PageLocation::remote(server.url("/panel")))) {
    std::fprintf(stderr, "cannot open the page\n");
    return 1;
  }
  const auto run = [&](const std::string& body) { return e2e::Json::parse(run_page(app.view(), body)); };
  const std::string sequential = R"JS(
    const invoke = window.__KORVI_SHELL__.core.invoke;
    const started = performance.now();
    for (let i = 0; i < count; i++) await invoke('tts_stop');
    return performance.now() - started;
  )JS";

  run("const count = 500;" + sequential);  // warm-up
  std::printf("channel round trip of a small call (tts_stop, {} body, null answer)\n");
  for (int count : {1000, 10000}) {
    arrivals->clear();
    const double page_ms = run("const count = " + std::to_string(count + 1) + ";" + sequential).get<double>();
    std::vector<double> round_trips;
    for (size_t i = 1; i < arrivals->size(); ++i) round_trips.push_back(double((*arrivals)[i] - (*arrivals)[i - 1]));
    const Spread s = spread(round_trips);
    std::printf("  %5d calls: median %7.1f us, p99 %7.1f us, mean %7.1f us (page clock: %.1f us per call)\n", count,
                s.median, s.p99, s.mean, page_ms * 1000.0 / (count + 1));
  }

  const e2e::Json throughput = run(R"JS(
    const invoke = window.__KORVI_SHELL__.core.invoke;
    const text = 'x'.repeat(8 << 20);
    const bytes = new Uint8Array(8 << 20).map((_, i) => i & 255);
    const time = async (body) => {
      const times = [];
      for (let i = 0; i < 7; i++) {
        const started = performance.now();
        await invoke('tts_speak', body);
        times.push(performance.now() - started);
      }
      return times;
    };
    await time({text: 'warm-up'});
    return {string: await time({text}), bytes: await time(bytes)};
  )JS");
  std::printf("channel throughput of an 8 MiB body (7 calls each)\n");
  for (const char* kind : {"string", "bytes"}) {
    std::vector<double> ms = throughput[kind].get<std::vector<double>>();
    const Spread s = spread(ms);
    std::printf("  %-6s body: median %7.1f ms per call = %6.1f MiB/s (best %.1f MiB/s)\n", kind, s.median,
                8.0 / (s.median / 1000.0), 8.0 / (*std::min_element(ms.begin(), ms.end()) / 1000.0));
  }
  return 0;
}

}  // namespace

// A benchmark that cannot run says why and fails.
int main() {
  try {
    return run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "channel_bench: %s\n", error.what());
    return 1;
  }
}
