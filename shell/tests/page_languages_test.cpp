/*
 * Checks how the user's language list, the locale and the application's languages are joined in
 * that order, the first of any repeats keeping its place.
 */
#include "shell/core/page_languages.h"

#include <gtest/gtest.h>

namespace webshell {
namespace {

const std::vector<std::string> kApplication{"fa-IR", "fa", "en"};

TEST(PageLanguages, UserListThenLocaleThenApplicationEachOnce) {
  struct Case {
    const char* language_list;
    const char* locale;
    std::vector<std::string> expected;
  };
  // In "C:::sr_RS@latin" the "C" and the empty entries are skipped, the modifier is cut and the
  // underscore becomes a hyphen, leaving "sr-RS". With "en:fa" only "fa-IR" is left to add.
  const std::vector<Case> cases{
      {nullptr, "C.UTF-8", {"fa-IR", "fa", "en"}},  // a kiosk session asks for no language
      {nullptr, "POSIX", {"fa-IR", "fa", "en"}},
      {nullptr, nullptr, {"fa-IR", "fa", "en"}},
      {"", "C", {"fa-IR", "fa", "en"}},
      {nullptr, "en_US.UTF-8", {"en-US", "fa-IR", "fa", "en"}},
      {nullptr, "fa_IR.UTF-8", {"fa-IR", "fa", "en"}},  // no repeats, whatever the case
      {"en:fa", "C.UTF-8", {"en", "fa", "fa-IR"}},
      {"fa:en", "de_DE@euro", {"fa", "en", "de-DE", "fa-IR"}},
      {"C:::sr_RS@latin", nullptr, {"sr-RS", "fa-IR", "fa", "en"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_languages(c.language_list, c.locale, kApplication), c.expected)
        << (c.language_list ? c.language_list : "(none)") << " / " << (c.locale ? c.locale : "(none)");
  }
}

}  // namespace
}  // namespace webshell
