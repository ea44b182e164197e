#include "shell/browser/downloads/downloads.h"

#include <glib/gstdio.h>

#include <set>

#include "shell/browser/downloads/download_names.h"
#include "shell/browser/downloads/downloads_area.h"
#include "shell/browser/navigation/user_activation.h"
#include "shell/core/weak_ref.h"

namespace webshell {
namespace {

// One line of a report in the language with the given index.
using Wording = std::function<std::string(std::size_t language)>;

// Destinations of downloads still running: two downloads of "report.pdf" at once must not
// pick the same free name. Main thread only.
std::set<std::string>& claimed_paths() {
  static std::set<std::string> paths;
  return paths;
}

// Letters of the right-to-left scripts (Hebrew, Arabic and Persian, Syriac, Thaana, N'Ko...,
// their presentation forms, and those beyond the first plane).
bool has_right_to_left(const std::string& text) {
  for (const gchar* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
        (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF))
      return true;
  }
  return false;
}

// A name or folder inside a sentence keeps its own direction in every language: a Latin name
// does not turn a Persian sentence round (right-to-left languages get their arguments
// isolated by the texts themselves), and in a left-to-right sentence a left-to-right mark
// after a Persian name keeps what follows it (": 45%", " in /home/...") out of its run.
std::string kept_apart(const UiTexts& texts, std::size_t language, const std::string& part) {
  if (texts.language(language).right_to_left || !has_right_to_left(part)) return part;
  return part + "\u200E";
}

struct DownloadState {
  const UiTexts& texts;
  AreaLookup lookup;
  WeakRef<WebKitWebView> view;
  WeakRef<WebKitDownload> download;
  std::string path;   // claimed destination, empty until decided
  std::string name;   // its file name, for the user
  int shown_percent = -1;
  DownloadsArea::RowId row = 0;  // none yet
  bool failed = false;
  bool refused = false;
  bool from_page;     // started in a view (not by the shell itself)

  DownloadState(const UiTexts& texts_, AreaLookup lookup_, WebKitDownload* download_)
      : texts(texts_),
        lookup(std::move(lookup_)),
        view(webkit_download_get_web_view(download_)),
        download(download_),
        from_page(webkit_download_get_web_view(download_) != nullptr) {}
  DownloadState(const DownloadState&) = delete;
  DownloadState& operator=(const DownloadState&) = delete;
  ~DownloadState() { release(); }
  void release() {  // NOLINT(readability-make-member-function-const): changes the shared claim table
    if (!path.empty()) claimed_paths().erase(path);
  }
  // One line per language, in the application's order; `fraction` as DownloadsArea takes it.
  void report(const Wording& wording, double fraction) { show(wording, fraction, false); }
  void report_outcome(const Wording& wording) { show(wording, 0, true); }
  void report_failure(const char* reason) {
    failed = true;
    const std::string shown_name = name.empty() ? std::string("?") : name;
    show(
        [&](std::size_t i) {
          return texts.format(i, N_("Downloading %s failed: %s"), {kept_apart(texts, i, shown_name), texts.text(i, reason)});
        },
        0, true);
  }
  void report_saved(const std::string& folder) {
    show(
        [&](std::size_t i) {
          return texts.format(i, N_("Saved %s in %s"), {kept_apart(texts, i, name), kept_apart(texts, i, folder)});
        },
        1, true);
  }

 private:
  void show(const Wording& wording, double fraction, bool outcome) {
    auto shown = view.get();
    if (!shown) return;
    const std::string text = texts.lines(wording);
    if (DownloadsArea* area = lookup(shown.get())) {
      if (!row)
        row = area->add(name.empty() ? std::string("?") : name, [running = download] {
          if (auto cancelled = running.get()) webkit_download_cancel(cancelled.get());
        });
      if (outcome)
        area->finish(row, text, failed ? std::string() : path);
      else
        area->progress(row, text, fraction);
    }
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
  auto shown = state->view.get();
  return shown && take_user_action(shown.get());
}

gboolean decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  DownloadState* state = state_of(download);
  if (!asked_for(state)) {
    const std::string name = sanitise_download_name(suggested ? suggested : "");
    state->refused = state->failed = true;
    state->name = name;
    state->report_outcome([&](std::size_t i) {
      return state->texts.format(
          i, N_("Refused to download %s: the page started it without a click or key press of yours"),
          {kept_apart(state->texts, i, name)});
    });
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
  state->report(
      [&](std::size_t i) { return state->texts.format(i, N_("Downloading %s"), {kept_apart(state->texts, i, name)}); }, -1);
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
    const UiTexts& texts = state->texts;
    state->report(
        [&](std::size_t i) {
          const std::string figure =
              texts.digits(i, fill_arguments(texts.text(i, N_("%s%%")), {std::to_string(percent)}));
          return texts.format(i, N_("Downloading %s: %s"), {kept_apart(texts, i, state->name), figure});
        },
        percent / 100.0);
  } else {
    g_autofree gchar* size = g_format_size(webkit_download_get_received_data_length(download));
    const UiTexts& texts = state->texts;
    state->report(
        [&](std::size_t i) {
          return texts.format(i, N_("Downloading %s: %s"), {kept_apart(texts, i, state->name), texts.digits(i, size)});
        },
        -1);
  }
}

// Why a download failed, in words the user can act on; the engine's own message is English
// only and names library internals.
const char* failure_reason(const GError* error) {
  if (error && error->domain == WEBKIT_DOWNLOAD_ERROR) {
    switch (error->code) {
      case WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER:
        return N_("it was cancelled");
      case WEBKIT_DOWNLOAD_ERROR_DESTINATION:
        return N_("the file could not be saved in the download folder");
      default:
        break;
    }
  }
  return N_("the connection to the server was lost");
}

void failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadState* state = state_of(download);
  if (state->refused) return;  // the refusal stays shown
  state->report_failure(failure_reason(error));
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
    state->report_failure(N_("the connection ended before the whole file arrived"));
  }
  if (!state->failed && !state->path.empty()) {
    g_autofree gchar* folder = g_path_get_dirname(state->path.c_str());
    state->report_saved(folder);
  }
  state->release();
  state->path.clear();
}

}  // namespace

void handle_downloads(WebKitWebContext* context, const UiTexts& texts, AreaLookup lookup) {
  struct Kept {
    const UiTexts& texts;
    AreaLookup lookup;
  };
  auto* kept = new Kept{texts, std::move(lookup)};
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
        const auto* kept = static_cast<const Kept*>(data);
        auto* state = new DownloadState(kept->texts, kept->lookup, download);
        g_object_set_data_full(G_OBJECT(download), "webshell-download", state,
                               [](gpointer p) { delete static_cast<DownloadState*>(p); });
        webkit_download_set_allow_overwrite(download, FALSE);
        g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
        g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(progressed), nullptr);
        g_signal_connect(download, "failed", G_CALLBACK(failed), nullptr);
        g_signal_connect(download, "finished", G_CALLBACK(finished), nullptr);
      }),
      kept, [](gpointer data, GClosure*) { delete static_cast<Kept*>(data); }, GConnectFlags(0));
}

}  // namespace webshell
