// Window texts from compiled catalogs: lookups without the process locale, arguments,
// direction and digits per language, and catalogs that are missing or damaged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shell/core/message_catalog.h"
#include "shell/core/ui_texts.h"

namespace {

using webshell::Localization;
using webshell::MessageCatalog;
using webshell::UiTexts;

Localization test_localization(std::vector<std::string> languages) {
  return {"webshell-test", WEBSHELL_TEST_CATALOGS, std::move(languages)};
}

TEST(FillArguments, TakesPlainAndNumberedArgumentsAndNothingElse) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  for (const Case& c : {Case{"%s and %s", "a and b"}, Case{"%2$s before %1$s", "b before a"}, Case{"100%%", "100%"},
                        Case{"%d %x %n stay", "%d %x %n stay"}, Case{"%s %s %s", "a b "}, Case{"%9$s|", "|"},
                        Case{"ends in %", "ends in %"}})
    EXPECT_EQ(webshell::fill_arguments(c.pattern, {"a", "b"}), c.expected) << c.pattern;
}

TEST(UiTexts, EachLanguageFromItsOwnCatalogWhateverTheProcessLocale) {
  const UiTexts texts(test_localization({"rt", "missing", "lt"}));
  ASSERT_EQ(texts.count(), 2u) << "a language without a catalog is left out";
  EXPECT_EQ(texts.language(0).code, "rt");
  EXPECT_TRUE(texts.language(0).right_to_left);
  EXPECT_FALSE(texts.language(1).right_to_left);

  EXPECT_EQ(texts.joined("Deny", " · "), "رد کردن · Deny");
  EXPECT_EQ(texts.text(0, "Open", "menu"), "باز کن");
  EXPECT_EQ(texts.text(0, "Open"), "Open") << "a context is part of the key";
  EXPECT_EQ(texts.text(0, "file"), "پرونده") << "plural entries answer with their first form";
  EXPECT_EQ(texts.text(0, "never translated"), "never translated");

  EXPECT_EQ(texts.format(0, "Saved %s in %s", {"a.pdf", "/tmp"}), "\u2068/tmp\u2069 holds \u2068a.pdf\u2069");
  EXPECT_EQ(texts.format(1, "Saved %s in %s", {"a.pdf", "/tmp"}), "Saved a.pdf in /tmp");
  EXPECT_EQ(texts.line(0, "x"), "\u200Fx");
  EXPECT_EQ(texts.line(1, "x"), "x");
  EXPECT_EQ(texts.digits(0, "15% of 2048"), "۱۵% of ۲۰۴۸");
  EXPECT_EQ(texts.digits(1, "15%"), "15%");
}

TEST(UiTexts, WithNoCatalogTheMessagesThemselvesAreShownOnce) {
  const UiTexts texts(test_localization({"missing"}));
  ASSERT_EQ(texts.count(), 1u);
  EXPECT_EQ(texts.joined("Deny", " · "), "Deny");
}

TEST(MessageCatalog, RefusesDamagedFiles) {
  std::ifstream in(std::string(WEBSHELL_TEST_CATALOGS) + "/rt/LC_MESSAGES/webshell-test.mo", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(MessageCatalog::parse(good));

  std::string far_offset = good;
  far_offset[12] = '\xff';  // the originals' table lies beyond the end
  for (const std::string& damaged : {std::string(), good.substr(0, 27), std::string(28, 'x'), far_offset,
                                     good.substr(0, good.size() / 2)})
    EXPECT_FALSE(MessageCatalog::parse(damaged)) << damaged.size() << " bytes";
  EXPECT_FALSE(MessageCatalog::load("/nonexistent/x.mo"));
}

}  // namespace
