#include "shell/browser/pages/load_failures.h"

#include <iterator>
#include <string_view>

#include "shell/core/url.h"

namespace webshell {
namespace {

// Routes flap while a network comes up; one retry once they have settled.
constexpr guint kRetrySettleMs = 700;
// The pauses before the timed retries of a server that refused or did not answer, growing so
// that a server that is down for long is not kept busy; the last one repeats.
constexpr unsigned kTimedRetrySeconds[] = {5, 10, 30, 60};

// For support: the kind of failure, the engine's error and the host, never the address's path
// or query, which may carry page data.
void log_failed_load(LoadProblem problem, const char* uri, const GError* error) {
  auto parts = parse_url(uri ? uri : "");
  const std::string host = parts.ok() && parts.value().has_host ? parts.value().host : "(no host)";
  g_message("a load failed: %s, host %s (%s %d)", load_problem_name(problem), host.c_str(),
            error ? g_quark_to_string(error->domain) : "no error", error ? error->code : 0);
}

}  // namespace

LoadFailures::LoadFailures(WebKitWebView* view, DocumentLifecycle& lifecycle, const UiTexts& texts)
    : view_(view), texts_(texts) {
  connections_.add(view_, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
                     if (!shows_error_page(error)) return gboolean(FALSE);
                     GNetworkMonitor* monitor = g_network_monitor_get_default();
                     const LoadProblem problem =
                         classify_load_error(error, g_network_monitor_get_network_available(monitor));
                     log_failed_load(problem, uri, error);
                     static_cast<LoadFailures*>(data)->show(
                         {problem, uri ? uri : "", error ? error->message : "", GTlsCertificateFlags(0)});
                     return gboolean(TRUE);
                   }),
                   this);
  // The certificate is never allowed: the failure is shown and the load stays failed.
  connections_.add(view_, "load-failed-with-tls-errors",
                   G_CALLBACK(+[](WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                  gpointer data) {
                     log_failed_load(LoadProblem::certificate, uri, nullptr);
                     static_cast<LoadFailures*>(data)->show({LoadProblem::certificate, uri ? uri : "", "", errors});
                     return TRUE;
                   }),
                   this);
  lifecycle.on_committed([this] { committed(); });
  connections_.add(g_network_monitor_get_default(), "network-changed",
                   G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer data) {
                     static_cast<LoadFailures*>(data)->network_changed(available);
                   }),
                   this);
}

LoadFailures::~LoadFailures() {
  if (retry_source_) g_source_remove(retry_source_);
  if (countdown_source_) g_source_remove(countdown_source_);
}

void LoadFailures::show(FailedLoad failure) {
  if (countdown_source_) {
    g_source_remove(countdown_source_);
    countdown_source_ = 0;
  }
  if (retries_on_timer(failure.problem)) {
    constexpr std::size_t last = std::size(kTimedRetrySeconds) - 1;
    failure.retry_in_seconds = kTimedRetrySeconds[attempts_ < last ? attempts_ : last];
    ++attempts_;
    countdown_source_ = g_timeout_add_seconds(
        failure.retry_in_seconds,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<LoadFailures*>(data);
          self->countdown_source_ = 0;
          self->retry();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  const std::string page = render_error_page(failure, texts_);
  show_document(std::move(failure), page);
}

void LoadFailures::show_document(FailedLoad failure, const std::string& page) {
  // A page of our own that is not a timed retry ends any countdown still running.
  if (!failure.retry_in_seconds && countdown_source_) {
    g_source_remove(countdown_source_);
    countdown_source_ = 0;
  }
  const std::string uri = failure.uri;
  failed_ = std::move(failure);
  error_page_requested_ = true;
  // The failed address names the history entry; no base address, so the document itself
  // is about:blank with an opaque origin and has no page's rights.
  webkit_web_view_load_alternate_html(view_, page.c_str(), uri.c_str(), nullptr);
}

void LoadFailures::committed() {
  WebKitWebResource* main = webkit_web_view_get_main_resource(view_);
  const char* main_uri = main ? webkit_web_resource_get_uri(main) : nullptr;
  const bool error_page = error_page_requested_ && main_uri && std::string_view(main_uri) == "about:blank";
  error_page_requested_ = false;
  showing_error_ = error_page;
  if (error_page) return;
  failed_.reset();
  attempts_ = 0;
  if (countdown_source_) {
    g_source_remove(countdown_source_);
    countdown_source_ = 0;
  }
  if (retry_source_) {
    g_source_remove(retry_source_);
    retry_source_ = 0;
  }
}

void LoadFailures::network_changed(bool available) {
  if (!available || !showing_error_ || !failed_ || !retries_when_online(failed_->problem)) return;
  if (retry_source_) g_source_remove(retry_source_);
  retry_source_ = g_timeout_add(
      kRetrySettleMs,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<LoadFailures*>(data);
        self->retry_source_ = 0;
        self->retry();
        return G_SOURCE_REMOVE;
      },
      this);
}

bool LoadFailures::retry() {
  if (!showing_error_ || !failed_) return false;
  webkit_web_view_load_uri(view_, failed_->uri.c_str());
  return true;
}

}  // namespace webshell
