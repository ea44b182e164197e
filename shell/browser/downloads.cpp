#include "shell/browser/downloads.h"

#include <glib/gstdio.h>

#include <set>

#include "shell/browser/download_names.h"
#include "shell/browser/status_overlay.h"
#include "shell/browser/user_activation.h"

namespace webshell {
namespace {

constexpr unsigned kOutcomeLingerSeconds = 10;
// Starts a line as right-to-left even when it begins with a Latin file name.
constexpr const char* kRightToLeftMark = "\u200F";

// A file name or folder inside Persian text keeps its own direction.
std::string isolated(const std::string& text) { return "\u2068" + text + "\u2069"; }

// Destinations of downloads still running: two downloads of "report.pdf" at once must not
// pick the same free name. Main thread only.
std::set<std::string>& claimed_paths() {
  static std::set<std::string> paths;
  return paths;
}

struct DownloadState {
  StatusLookup lookup;
  GWeakRef view{};
  std::string path;   // claimed destination, empty until decided
  std::string name;   // its file name, for the user
  int shown_percent = -1;
  bool failed = false;
  bool refused = false;
  bool from_page;     // started in a view (not by the shell itself)

  DownloadState(StatusLookup lookup_, WebKitWebView* view_) : lookup(std::move(lookup_)), from_page(view_ != nullptr) {
    g_weak_ref_init(&view, view_);
  }
  // A copy would clear the weak reference twice.
  DownloadState(const DownloadState&) = delete;
  DownloadState& operator=(const DownloadState&) = delete;
  ~DownloadState() {
    release();
    g_weak_ref_clear(&view);
  }
  void release() {  // NOLINT(readability-make-member-function-const): changes the shared claim table
    if (!path.empty()) claimed_paths().erase(path);
  }
  // Persian on the first line, English on the second.
  void report(const std::string& persian, const std::string& english, unsigned linger) {
    auto* shown = static_cast<WebKitWebView*>(g_weak_ref_get(&view));
    if (!shown) return;
    if (StatusOverlay* status = lookup(shown)) status->show(kRightToLeftMark + persian + "\n" + english, linger);
    g_object_unref(shown);
  }
};

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "webshell-download"));
}

bool path_taken(const std::string& path) {
  GStatBuf info;
  return claimed_paths().count(path) > 0 || g_lstat(path.c_str(), &info) == 0;
}

// A page may save a file only right after the user did something in its window, and one
// file per action: no file lands in the download folder unasked, and a page that starts
// several in a row gets the first only.
bool asked_for(DownloadState* state) {
  if (!state->from_page) return true;
  auto* shown = static_cast<WebKitWebView*>(g_weak_ref_get(&state->view));
  if (!shown) return false;
  const bool taken = take_user_action(shown);
  g_object_unref(shown);
  return taken;
}

gboolean decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  DownloadState* state = state_of(download);
  if (!asked_for(state)) {
    const std::string name = sanitise_download_name(suggested ? suggested : "");
    state->refused = state->failed = true;
    state->report("دریافت " + isolated(name) + " رد شد: بی\u200cآنکه شما چیزی بخواهید آغاز شده بود",
                  "Refused to download " + name + ": the page started it without a click or key press of yours",
                  kOutcomeLingerSeconds);
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::string directory = download_directory();
  g_mkdir_with_parents(directory.c_str(), 0777);
  const std::string name = unclaimed_download_name(sanitise_download_name(suggested ? suggested : ""),
                                                   [&](const std::string& candidate) {
                                                     g_autofree gchar* path =
                                                         g_build_filename(directory.c_str(), candidate.c_str(), nullptr);
                                                     return path_taken(path);
                                                   });
  g_autofree gchar* path = g_build_filename(directory.c_str(), name.c_str(), nullptr);
  g_autofree gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  state->release();
  state->path = path;
  state->name = name;
  claimed_paths().insert(state->path);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  state->report("در حال دریافت " + isolated(name), "Downloading " + name, 0);
  return TRUE;
}

void progressed(WebKitDownload* download, GParamSpec*, gpointer) {
  DownloadState* state = state_of(download);
  if (state->name.empty() || state->failed) return;
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response && webkit_uri_response_get_content_length(response) > 0) {
    const int percent = static_cast<int>(webkit_download_get_estimated_progress(download) * 100.0);
    if (percent == state->shown_percent) return;
    state->shown_percent = percent;
    const std::string figure = std::to_string(percent) + "%";
    state->report("در حال دریافت " + isolated(state->name) + ": " + figure, "Downloading " + state->name + ": " + figure,
                  0);
  } else {
    g_autofree gchar* size = g_format_size(webkit_download_get_received_data_length(download));
    state->report("در حال دریافت " + isolated(state->name) + ": " + size, "Downloading " + state->name + ": " + size,
                  0);
  }
}

void failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadState* state = state_of(download);
  if (state->refused) return;  // the refusal stays shown
  state->failed = true;
  const std::string name = state->name.empty() ? std::string("?") : state->name;
  const std::string reason = error ? error->message : "";
  state->report("دریافت " + isolated(name) + " ناموفق بود", "Downloading " + name + " failed: " + reason,
                kOutcomeLingerSeconds);
}

// The engine reports a body cut short of its declared length as a success; such a file is
// not what the server offered.
bool arrived_short(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response) return false;
  const guint64 declared = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  // A declared length of an encoded body counts encoded bytes, not the bytes saved.
  if (declared == 0 || (encoding && g_ascii_strcasecmp(encoding, "identity") != 0)) return false;
  return webkit_download_get_received_data_length(download) < declared;
}

void finished(WebKitDownload* download, gpointer) {
  DownloadState* state = state_of(download);
  if (!state->failed && !state->path.empty() && arrived_short(download)) {
    // The file did not exist before this download (overwriting is off), so it is ours to remove,
    // as the engine removes the partial file of any other failed download.
    g_unlink(state->path.c_str());
    state->failed = true;
    state->report("دریافت " + isolated(state->name) + " ناموفق بود",
                  "Downloading " + state->name + " failed: the connection ended before the whole file arrived",
                  kOutcomeLingerSeconds);
  }
  if (!state->failed && !state->path.empty()) {
    g_autofree gchar* folder = g_path_get_dirname(state->path.c_str());
    state->report(isolated(state->name) + " در " + isolated(folder) + " ذخیره شد",
                  "Saved " + state->name + " in " + folder, kOutcomeLingerSeconds);
  }
  state->release();
  state->path.clear();
}

}  // namespace

void handle_downloads(WebKitWebContext* context, StatusLookup lookup) {
  auto* kept = new StatusLookup(std::move(lookup));
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
        auto* state = new DownloadState(*static_cast<StatusLookup*>(data), webkit_download_get_web_view(download));
        g_object_set_data_full(G_OBJECT(download), "webshell-download", state,
                               [](gpointer p) { delete static_cast<DownloadState*>(p); });
        webkit_download_set_allow_overwrite(download, FALSE);
        g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
        g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(progressed), nullptr);
        g_signal_connect(download, "failed", G_CALLBACK(failed), nullptr);
        g_signal_connect(download, "finished", G_CALLBACK(finished), nullptr);
      }),
      kept, [](gpointer data, GClosure*) { delete static_cast<StatusLookup*>(data); }, GConnectFlags(0));
}

}  // namespace webshell
