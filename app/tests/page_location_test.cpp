#include <gtest/gtest.h>

#include "app/page_location.h"

namespace {

using webshell::PageLocation;

TEST(PageLocation, OnlyAnAddressBeginningWithLowerCaseHttpIsRemote) {
  struct Case {
    const char* address;
    PageLocation::Kind kind;
    const char* target;
  };
  const Case cases[] = {
      {"https://app.korvi.io/app/waste-management?standalone=1", PageLocation::Kind::remote,
       "https://app.korvi.io/app/waste-management?standalone=1"},
      {"http://127.0.0.1:8080/panel", PageLocation::Kind::remote, "http://127.0.0.1:8080/panel"},
      {"HTTPS://app.korvi.io/", PageLocation::Kind::local, "index.html"},
      {"ftp://files.korvi.io/", PageLocation::Kind::local, "index.html"},
      {"htt", PageLocation::Kind::local, "index.html"},
      {"", PageLocation::Kind::local, "index.html"},
      {" https://app.korvi.io/", PageLocation::Kind::local, "index.html"},
  };
  for (const Case& c : cases) {
    auto location = korvi::app::choose_page_location(c.address);
    ASSERT_TRUE(location.ok()) << c.address << ": " << location.error();
    EXPECT_EQ(location.value().kind, c.kind) << c.address;
    EXPECT_EQ(location.value().target, c.target) << c.address;
  }
}

TEST(PageLocation, AnHttpPrefixThatIsNoUrlIsAFailureNamingTheFault) {
  struct Case {
    const char* address;
    const char* error;
  };
  for (const Case& c : {Case{"http", "relative URL without a base"}, Case{"httpfoo", "relative URL without a base"},
                        Case{"http//app.korvi.io", "relative URL without a base"}, Case{"http://", "empty host"},
                        Case{"https:///path", "empty host"}}) {
    // Repeated: the host check once read memory the parser had already released.
    for (int i = 0; i < 50; ++i) {
      auto location = korvi::app::choose_page_location(c.address);
      ASSERT_FALSE(location.ok()) << c.address;
      ASSERT_EQ(location.error(), c.error) << c.address;
    }
  }
  auto spaces = korvi::app::choose_page_location("http://app korvi.io/");
  ASSERT_FALSE(spaces.ok());
  EXPECT_EQ(spaces.error(), "invalid domain character");
}

}  // namespace
