#include <gtest/gtest.h>

#include "shell/core/semver.h"

namespace {

TEST(SemVer, ParsesTheThreeNumbersAndOptionalParts) {
  auto plain = webshell::parse_semver("1.0.0");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.value(), (webshell::SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(plain.value().to_string(), "1.0.0");

  auto full = webshell::parse_semver("2.10.3-rc.1+build.7");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value(), (webshell::SemVer{2, 10, 3, "rc.1", "build.7"}));
  EXPECT_EQ(full.value().to_string(), "2.10.3-rc.1+build.7");
}

TEST(SemVer, RejectsMalformedVersions) {
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0+", "1..0", "-1.0.0",
                           "1.0.0-a..b", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(webshell::parse_semver(text).ok()) << text;
  }
}

}  // namespace
