// The shell's own page for a top-level load that failed before any server answered: what
// went wrong, in each of the application's languages, with a way to try again.
#pragma once

#include <gio/gio.h>

#include <string>

#include "shell/browser/pages/load_error_class.h"
#include "shell/core/ui_texts.h"

namespace webshell {

struct FailedLoad {
  LoadProblem problem = LoadProblem::other;
  std::string uri;                       // what the view tried to load
  std::string detail;                    // the engine's own description, shown small
  GTlsCertificateFlags certificate_errors = GTlsCertificateFlags(0);  // for certificate problems
  unsigned retry_in_seconds = 0;         // the page counts down to an automatic retry; 0: none
};

// The whole HTML document, in each language of `texts`. Every text taken from the failure
// is escaped.
std::string render_error_page(const FailedLoad& failure, const UiTexts& texts);

// Another of the shell's own pages in the error page's frame, in each language of `texts`.
// The texts are msgids; `retry_label`, when set, adds a button that loads `uri` again.
struct OwnPage {
  const char* title = nullptr;
  const char* reason = nullptr;
  const char* hint = nullptr;
  const char* retry_label = nullptr;
};
std::string render_own_page(const OwnPage& page, const std::string& uri, const UiTexts& texts);

}  // namespace webshell
