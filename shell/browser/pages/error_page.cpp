/*
 * Builds the HTML of the shell's own pages from a template among the browser resources. Both
 * render functions make one section per language and pass them to document(), which puts them into
 * the template with fill(). Helpers choose msgids, which are then translated for each language and
 * escaped. Since fill() inserts values as they are, everything that is not yet HTML must be
 * escaped before it gets there, and only once.
 */
#include "shell/browser/pages/error_page.h"

#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

#include "shell/browser/browser_resources.h"
#include "shell/core/asset_origin.h"
#include "shell/core/url.h"

namespace webshell {
namespace {

constexpr const char* kTitle = N_("The page could not be loaded");


const char* reason_of(LoadProblem problem) {
  switch (problem) {
    case LoadProblem::offline:
      return N_("This computer is not connected to a network.");
    case LoadProblem::host_not_found:
      return N_("The server's address could not be found. The internet connection may be down.");
    case LoadProblem::connection_refused:
      return N_("The server refused the connection.");
    case LoadProblem::timed_out:
      return N_("The server did not answer in time.");
    case LoadProblem::certificate:
      // Has no full stop, because render_error_page() continues it with a colon and the
      // certificate's problems.
      return N_("The server's security certificate was not accepted, so no connection was made");
    case LoadProblem::other:
    case LoadProblem::web_process_gone:  // has a page of its own (crash_page.h)
      break;
  }
  return N_("The connection to the server could not be made.");
}

// The flags are a bit set, so several texts can apply, in table order: EXPIRED with BAD_IDENTITY
// gives the address text first, then the expiry. The result is never empty: no flags, or only
// unlisted ones, give the general text.
std::vector<const char*> certificate_problems(GTlsCertificateFlags flags) {
  static const std::pair<GTlsCertificateFlags, const char*> kProblems[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, N_("it is not issued by a trusted authority")},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, N_("it was not issued for this address")},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, N_("it is not valid yet")},
      {G_TLS_CERTIFICATE_EXPIRED, N_("it has expired")},
      {G_TLS_CERTIFICATE_REVOKED, N_("it has been revoked")},
      {G_TLS_CERTIFICATE_INSECURE, N_("it uses an insecure algorithm")},
  };
  std::vector<const char*> found;
  for (const auto& [flag, text] : kProblems)
    if (flags & flag) found.push_back(text);
  if (found.empty()) found.push_back(N_("it could not be verified"));
  return found;
}

// The order matters: a certificate problem gets its own hint before any retry is considered. The
// text with %s is returned only for a nonzero wait, and hint_html() fills it in. A refused or
// timed-out connection without a wait gets the variant that promises no automatic retry.
const char* hint_of(const FailedLoad& failure) {
  if (failure.problem == LoadProblem::certificate)
    return N_("This error cannot be bypassed. If it persists, tell the server's administrator.");
  if (failure.retry_in_seconds > 0)
    return N_("The server may be restarting. The page tries again by itself in %s seconds. You can also try again now.");
  if (retries_on_timer(failure.problem)) return N_("The server may be restarting. You can try again now.");
  return N_("The page loads again by itself when the network comes back. You can also try again now.");
}

// Quotes are escaped as well, so the result also fits inside quoted attributes. The length is
// passed because a string_view need not end in a null byte.
std::string escaped(std::string_view text) {
  g_autofree gchar* out = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  return out;
}

// Only addresses that a plain link can load again get a retry button; the others are
// retried from the keyboard or when the network returns.
bool retry_link_allowed(const std::string& uri) {
  const Result<UrlParts> parsed = parse_url(uri);
  if (!parsed) return false;
  const std::string& scheme = parsed.value().scheme;
  return scheme == "http" || scheme == "https" || scheme == kAssetScheme;
}

// Replaces each {{name}} by its value in a single pass. With title set to "X", "<b>{{title}}</b>"
// becomes "<b>X</b>". Inserted values are not scanned again, so braces in a failed address stay
// plain text. An unknown name leaves nothing behind, and an opening "{{" without an end is copied
// unchanged with the rest.
std::string fill(std::string_view page, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = page.find("{{", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = page.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    out.append(page.substr(at, open - at));
    auto value = values.find(std::string(page.substr(open + 2, close - open - 2)));
    if (value != values.end()) out += value->second;
    at = close + 2;
  }
  out.append(page.substr(at));
  return out;
}

// The hint, with the seconds to the next retry in an element that the page's script counts
// down in the reader's digits.
std::string hint_html(const FailedLoad& failure, const UiTexts& texts, std::size_t language) {
  // Escaped before the span goes in, since escaping afterwards would turn the span's own tags into
  // text; %s passes through escaping unchanged.
  std::string hint = escaped(texts.text(language, hint_of(failure)));
  if (failure.retry_in_seconds == 0) return hint;
  // The attribute keeps the plain decimal number for the script, while the visible text uses the
  // language's digits.
  const std::string seconds = std::to_string(failure.retry_in_seconds);
  return fill_arguments(hint, {"<span class=\"countdown\" data-seconds=\"" + seconds + "\">" +
                                   escaped(texts.digits(language, seconds)) + "</span>"});
}

// One language's part of a page; `reason_html` and `hint_html` are HTML already.
std::string section(const UiTexts& texts, std::size_t i, const char* title, const std::string& reason_html,
                    const std::string& hint_html) {
  // Each section states its own language and direction, so right-to-left and left-to-right texts
  // can stand on one page.
  const UiTexts::Language& language = texts.language(i);
  return "<section lang=\"" + escaped(language.code) + "\" dir=\"" + (language.right_to_left ? "rtl" : "ltr") +
         "\">\n<h1>" + escaped(texts.text(i, title)) + "</h1>\n<p>" + reason_html + "</p>\n<p class=\"hint\">" +
         hint_html + "</p>\n</section>\n";
}

// A button that loads `uri` again, labelled in every language; nothing for addresses a plain
// link cannot load.
std::string retry_html(const std::string& uri, const char* label_msgid, const UiTexts& texts) {
  if (!retry_link_allowed(uri)) return {};
  // Each language's label gets its own lang span, with " · " between them, all inside a single
  // link.
  std::string label;
  for (std::size_t i = 0; i < texts.count(); ++i)
    label += (i ? " · " : "") + std::string("<span lang=\"") + escaped(texts.language(i).code) + "\">" +
             escaped(texts.text(i, label_msgid)) + "</span>";
  return "<div class=\"actions\"><a id=\"retry\" class=\"button\" href=\"" + escaped(uri) + "\">" + label +
         "</a></div>";
}

std::string document(const UiTexts& texts, const char* title, const std::string& sections, const std::string& uri,
                     const std::string& detail, const std::string& retry, bool counts_down) {
  // Static, so the resource is fetched once, for the first page rendered.
  static const std::string page = browser_resource_text("error-page.html");
  // Only a page that counts down runs a script.
  static const std::string countdown_script = browser_resource_text("error-page-countdown.js");
  // The document as a whole takes the first language, so `texts` must hold at least one.
  const UiTexts::Language& first = texts.language(0);
  // The sections, the retry button and the script go in as HTML; the other texts are escaped here.
  return fill(page, {{"lang", escaped(first.code)},
                     {"dir", first.right_to_left ? "rtl" : "ltr"},
                     {"title", escaped(texts.joined(title, " · "))},
                     {"sections", sections},
                     {"address", escaped(uri)},
                     {"detail", escaped(detail)},
                     {"retry", retry},
                     {"countdown_script", counts_down ? "<script>" + countdown_script + "</script>" : ""}});
}

}  // namespace

std::string render_error_page(const FailedLoad& failure, const UiTexts& texts) {
  std::string sections;
  for (std::size_t i = 0; i < texts.count(); ++i) {
    // Stays plain text until section() is called. An expired certificate for another address reads
    // "... so no connection was made: it was not issued for this address; it has expired."
    std::string reason = texts.text(i, reason_of(failure.problem));
    if (failure.problem == LoadProblem::certificate) {
      std::string problems;
      for (const char* problem : certificate_problems(failure.certificate_errors))
        problems += (problems.empty() ? "" : texts.text(i, N_("; "))) + texts.text(i, problem);
      // The parts are already in the reader's language; no isolation needed.
      reason = fill_arguments(texts.text(i, N_("%s: %s.")), {reason, problems});
    }
    sections += section(texts, i, kTitle, escaped(reason), hint_html(failure, texts, i));
  }
  return document(texts, kTitle, sections, failure.uri, failure.detail, retry_html(failure.uri, N_("Try again"), texts),
                  failure.retry_in_seconds > 0);
}

// The engine's detail stays empty and no script is added, as these pages have no countdown. A null
// retry_label means no button, and so does an address that retry_html() turns down.
std::string render_own_page(const OwnPage& page, const std::string& uri, const UiTexts& texts) {
  std::string sections;
  for (std::size_t i = 0; i < texts.count(); ++i) sections += section(texts, i, page.title, escaped(texts.text(i, page.reason)),
                                                                     escaped(texts.text(i, page.hint)));
  return document(texts, page.title, sections, uri, "", page.retry_label ? retry_html(uri, page.retry_label, texts) : "",
                  false);
}

}  // namespace webshell
