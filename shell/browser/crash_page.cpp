/*
 * Builds the page shown after the process behind a web page has stopped, by filling the shared
 * error template with fixed Persian and English texts. The recovery state passed in picks one of
 * two variants: a notice that loading is already under way, or an explanation with a button to
 * load the address again.
 */
#include "shell/browser/crash_page.h"

#include "shell/browser/error_page.h"

namespace webshell {
namespace {

struct Texts {
  const char* fa;
  const char* en;
};

// The page's texts in one table, Persian first.
struct CrashTexts {
  Texts title, reloading, stopped_again, reloading_hint, on_request_hint, button;
};

// Rows are matched to the members of CrashTexts by position alone, so a swapped pair still
// compiles and shows the wrong sentence.
constexpr CrashTexts kTexts = {
    {"صفحه از کار افتاد", "The page stopped working"},
    {"بخشی از برنامه که صفحه را نمایش می\u200cدهد متوقف شد. صفحه دوباره بارگذاری می\u200cشود.",
     "The part of the program that shows the page stopped. The page is being loaded again."},
    {"صفحه در مدت کوتاهی دوباره متوقف شد، پس خودکار بارگذاری نمی\u200cشود.",
     "The page stopped again within a short time, so it is not loaded again by itself."},
    {"چند لحظه صبر کنید.", "Please wait a moment."},
    {"برای بارگذاری دوباره، دکمهٔ زیر یا F5 را بزنید.", "Press the button below or F5 to load it again."},
    {"بارگذاری دوباره", "Load again"},
};

}  // namespace

std::string render_crash_page(const std::string& uri, CrashRecovery recovery) {
  // Any value other than reloading gets the stopped_again wording and the button.
  const bool reloading = recovery == CrashRecovery::reloading;
  const Texts reason = reloading ? kTexts.reloading : kTexts.stopped_again;
  const Texts hint = reloading ? kTexts.reloading_hint : kTexts.on_request_hint;
  // Texts and address are escaped here, but the result of retry_button goes in as it is, because
  // it is markup; that function receives the raw address. While reloading, the button is left
  // empty.
  return fill_error_template({{"title_fa", escape_html(kTexts.title.fa)},
                              {"title_en", escape_html(kTexts.title.en)},
                              {"reason_fa", escape_html(reason.fa)},
                              {"reason_en", escape_html(reason.en)},
                              {"hint_fa", escape_html(hint.fa)},
                              {"hint_en", escape_html(hint.en)},
                              {"address", escape_html(uri)},
                              {"detail", ""},
                              {"retry", reloading ? "" : retry_button(uri, kTexts.button.fa, kTexts.button.en)}});
}

}  // namespace webshell
