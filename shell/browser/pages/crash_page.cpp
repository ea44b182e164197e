/*
 * Picks the texts for a stopped page process by the kind of recovery and leaves the HTML to
 * render_own_page().
 */
#include "shell/browser/pages/crash_page.h"

#include "shell/browser/pages/error_page.h"

namespace webshell {

std::string render_crash_page(const std::string& uri, CrashRecovery recovery, const UiTexts& texts) {
  constexpr const char* kTitle = N_("The page stopped working");
  // No retry label is given here, so the page has no button while the reload is already under way.
  if (recovery == CrashRecovery::reloading)
    return render_own_page({kTitle,
                            N_("The part of the program that shows the page stopped. The page is being loaded "
                               "again."),
                            N_("Please wait a moment.")},
                           uri, texts);
  return render_own_page({kTitle, N_("The page stopped again within a short time, so it is not loaded again by itself."),
                          N_("Press the button below or F5 to load it again."), N_("Load again")},
                         uri, texts);
}

}  // namespace webshell
