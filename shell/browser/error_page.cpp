/*
 * Turns a failed load into a page in Persian and English. classify_load_error reduces the engine's
 * error and the network state to a LoadProblem; render_error_page takes one in a FailedLoad, picks
 * a reason and a hint, and puts them into an HTML template from the program's resources. fill
 * inserts values as they are, so texts are escaped on the way there and the retry link alone
 * arrives as markup.
 */
#include "shell/browser/error_page.h"

#include <webkit2/webkit2.h>

#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

#include "shell/core/asset_origin.h"
#include "shell/core/resources.h"
#include "shell/core/url.h"

extern "C" GResource* webshell_browser_resources_get_resource(void);

namespace webshell {
namespace {

struct Texts {
  const char* fa;
  const char* en;
};

// The certificate texts have no full stop, because render_error_page appends a colon and the
// details. Values without a case of their own take the general text after the switch.
Texts reason_of(LoadProblem problem) {
  switch (problem) {
    case LoadProblem::offline:
      return {"این رایانه به شبکه وصل نیست.", "This computer is not connected to a network."};
    case LoadProblem::host_not_found:
      return {"نشانی سرور پیدا نشد. شاید اتصال اینترنت قطع است.",
              "The server's address could not be found. The internet connection may be down."};
    case LoadProblem::connection_refused:
      return {"سرور درخواست اتصال را نپذیرفت.", "The server refused the connection."};
    case LoadProblem::timed_out:
      return {"سرور در زمان مناسب پاسخ نداد.", "The server did not answer in time."};
    case LoadProblem::certificate:
      return {"گواهی امنیتی سرور پذیرفته نشد، پس اتصالی برقرار نشد",
              "The server's security certificate was not accepted, so no connection was made"};
    case LoadProblem::other:
      break;
  }
  return {"ارتباط با سرور برقرار نشد.", "The connection to the server could not be made."};
}

// Several flags may be set at once: UNKNOWN_CA with EXPIRED gives two entries, in table order.
// Flags that are zero or not in the table give the general entry, so the list is never empty and
// the caller's sentence after the colon has an end.
std::vector<Texts> certificate_problems(GTlsCertificateFlags flags) {
  static const std::pair<GTlsCertificateFlags, Texts> kProblems[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA,
       {"صادرکنندهٔ گواهی مورد اعتماد نیست", "it is not issued by a trusted authority"}},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, {"گواهی برای این نشانی صادر نشده است", "it was not issued for this address"}},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, {"زمان اعتبار گواهی هنوز نرسیده است", "it is not valid yet"}},
      {G_TLS_CERTIFICATE_EXPIRED, {"گواهی منقضی شده است", "it has expired"}},
      {G_TLS_CERTIFICATE_REVOKED, {"گواهی باطل شده است", "it has been revoked"}},
      {G_TLS_CERTIFICATE_INSECURE, {"گواهی از روش رمزنگاری ناامن استفاده می\u200cکند", "it uses an insecure algorithm"}},
  };
  std::vector<Texts> found;
  for (const auto& [flag, texts] : kProblems)
    if (flags & flag) found.push_back(texts);
  if (found.empty()) found.push_back({"گواهی تأیید نشد", "it could not be verified"});
  return found;
}

std::string escaped(std::string_view text) {
  // The explicit length matters, as a string_view need not end in a zero byte. Quotes are escaped
  // too, which lets the result stand inside an attribute.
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

// One pass from left to right: for a{{x}}b with x = 1, open is 1, close is 4, the name is the one
// character at 3, and at becomes 6, giving a1b. Inserted values are not searched again, so braces
// in an address stay text. An unknown name yields nothing; an opening without its end is copied
// with the tail.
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

}  // namespace

bool shows_error_page(const GError* error) {
  if (!error) return false;
  // Cancelling can be reported under WebKit's error domain or GIO's, so both are tested.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return false;
  if (g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) return false;
  return true;
}

LoadProblem classify_load_error(const GError* error, bool network_available) {
  // Comes first: without a network any error, even a TLS one, reads as offline.
  if (!network_available) return LoadProblem::offline;
  if (!error) return LoadProblem::other;
  if (error->domain == G_TLS_ERROR) return LoadProblem::certificate;
  if (error->domain == G_RESOLVER_ERROR) return LoadProblem::host_not_found;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadProblem::connection_refused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadProblem::timed_out;
      // The network was reported as available, but the server cannot be reached through it; the
      // user sees the same text as when offline.
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadProblem::offline;
      default:
        break;
    }
  }
  return LoadProblem::other;
}

std::string render_error_page(const FailedLoad& failure) {
  Texts reason = reason_of(failure.problem);
  std::string reason_fa = reason.fa, reason_en = reason.en;
  if (failure.problem == LoadProblem::certificate) {
    std::string fa, en;
    // For an unknown authority and an expired certificate the English ends in ": it is not issued
    // by a trusted authority; it has expired."
    for (const Texts& problem : certificate_problems(failure.certificate_errors)) {
      fa += (fa.empty() ? "" : "، ") + std::string(problem.fa);
      en += (en.empty() ? "" : "; ") + std::string(problem.en);
    }
    reason_fa += ": " + fa + ".";
    reason_en += ": " + en + ".";
  }
  const bool certificate = failure.problem == LoadProblem::certificate;
  const Texts hint =
      certificate
          ? Texts{"این خطا را نمی\u200cتوان نادیده گرفت. اگر ادامه داشت، به مدیر سرور خبر دهید.",
                  "This error cannot be bypassed. If it persists, tell the server's administrator."}
          : Texts{"وقتی اتصال شبکه برگردد، صفحه خودکار دوباره بارگذاری می\u200cشود. همین حالا هم می\u200cتوانید "
                  "دوباره تلاش کنید.",
                  "The page loads again by itself when the network comes back. You can also try again now."};
  std::string retry;
  // Depends on the address alone, so a certificate problem gets the button too.
  if (retry_link_allowed(failure.uri)) {
    retry = "<div class=\"actions\"><a id=\"retry\" class=\"button\" href=\"" + escaped(failure.uri) +
            "\"><span lang=\"fa\">تلاش دوباره</span> · <span lang=\"en\">Try again</span></a></div>";
  }
  // Read once and kept for the whole process; fill works on a view and leaves it unchanged.
  static const std::string page =
      resource_text(webshell_browser_resources_get_resource(), "/webshell/browser/error-page.html");
  return fill(page, {{"title_fa", escaped("صفحه بارگذاری نشد")},
                     {"title_en", escaped("The page could not be loaded")},
                     {"reason_fa", escaped(reason_fa)},
                     {"reason_en", escaped(reason_en)},
                     {"hint_fa", escaped(hint.fa)},
                     {"hint_en", escaped(hint.en)},
                     {"address", escaped(failure.uri)},
                     {"detail", escaped(failure.detail)},
                     {"retry", retry}});
}

}  // namespace webshell
