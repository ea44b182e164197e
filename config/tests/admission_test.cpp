// Which page, in which window, may call what, under the product's own permission data.
#include <gtest/gtest.h>

#include <string>

#include "config/app_context.h"
#include "shell/permissions/acl.h"

namespace korvi::config {
namespace {

// The scheme on which the shell serves the embedded assets (app://localhost/).
constexpr const char* kAssetScheme = "app";

struct AdmissionCase {
  const char* url;
  const char* window;
  const char* key;
  bool admitted;
};

class AdmissionTest : public ::testing::Test {
 protected:
  static const webshell::ResolvedTable& table() {
    static const webshell::Context context = build_app_context({"app.korvi.io", "korvi.io", {}});
    return context.acl;
  }

  static bool admitted(const AdmissionCase& c) {
    const webshell::Caller caller{webshell::is_local_url(c.url, kAssetScheme), c.url, c.window, c.window};
    return !webshell::admit(table(), c.key, caller).empty();
  }

  static void check(const AdmissionCase* begin, const AdmissionCase* end) {
    for (const AdmissionCase* c = begin; c != end; ++c)
      EXPECT_EQ(admitted(*c), c->admitted) << c->url << " in window " << c->window << " calling " << c->key;
  }
};

TEST_F(AdmissionTest, ThePlatformsOriginsInTheMainWindow) {
  const AdmissionCase cases[] = {
      {"https://app.korvi.io/app/waste-management?standalone=1", "main", "tts_speak", true},
      {"https://app.korvi.io/", "main", "tts_speak", true},
      {"https://app.korvi.io", "main", "tts_speak", true},
      {"https://app.korvi.io/reports/2024?month=3&x=%20#top", "main", "korvi_update_chunk", true},
      {"https://app.korvi.io:443/app/waste-management", "main", "tts_speak", true},
      {"HTTPS://APP.KORVI.IO/", "main", "tts_speak", true},
      {"https://App.Korvi.Io/", "main", "tts_speak", true},
      {"https://user:secret@app.korvi.io/", "main", "tts_speak", true},
      {"https://tenant.korvi.io/", "main", "tts_speak", true},
      {"https://a.b.korvi.io/x?y=1", "main", "korvi_update_install", true},
      {"https://sub.app.korvi.io/", "main", "tts_speak", true},
      {"https://xn--80ak6aa92e.korvi.io/", "main", "tts_speak", true},
      {"https://1.korvi.io/", "main", "tts_speak", true},
      {"https://app.korvi.io/", "main", "plugin:event|listen", true},
      {"https://app.korvi.io/", "main", "plugin:event|unlisten", true},
      {"https://tenant.korvi.io/", "main", "plugin:app|version", true},
  };
  check(std::begin(cases), std::end(cases));
}

TEST_F(AdmissionTest, OtherOriginsAreRefused) {
  const AdmissionCase cases[] = {
      {"https://korvi.io/", "main", "tts_speak", false},
      {"https://.korvi.io/", "main", "tts_speak", false},
      {"https://a..korvi.io/", "main", "tts_speak", false},
      {"http://app.korvi.io/", "main", "tts_speak", false},
      {"http://tenant.korvi.io/", "main", "tts_speak", false},
      {"wss://app.korvi.io/", "main", "tts_speak", false},
      {"https://app.korvi.io:8443/", "main", "tts_speak", false},
      {"https://tenant.korvi.io:444/", "main", "tts_speak", false},
      {"https://app.korvi.io:80/", "main", "tts_speak", false},
      {"https://app.korvi.io@evil.example/", "main", "tts_speak", false},
      {"https://app.korvi.io:443@evil.example/", "main", "tts_speak", false},
      {"https://evilkorvi.io/", "main", "tts_speak", false},
      {"https://app.korvi.io.evil.example/", "main", "tts_speak", false},
      {"https://korvi.io.evil.example/", "main", "tts_speak", false},
      {"https://app-korvi.io/", "main", "tts_speak", false},
      {"https://app.korvi.io./", "main", "tts_speak", false},
      {"https://tenant.korvi.io./", "main", "tts_speak", false},
      {"https://app.korvi.io%00.evil.example/", "main", "tts_speak", false},
      {"https://xn--korv-xxx.io/", "main", "tts_speak", false},
      {"https://127.0.0.1/", "main", "tts_speak", false},
      {"https://[::1]/", "main", "tts_speak", false},
      {"https://[::ffff:127.0.0.1]/", "main", "tts_speak", false},
      {"https://2130706433/", "main", "tts_speak", false},
      {"https://evil.example/?next=https://app.korvi.io/", "main", "tts_speak", false},
      {"https://evil.example/#https://app.korvi.io/", "main", "tts_speak", false},
      {"https://evil.example/app.korvi.io", "main", "tts_speak", false},
      {"file:///home/user/index.html", "main", "tts_speak", false},
      {"file://app.korvi.io/index.html", "main", "tts_speak", false},
      {"data:text/html,<p>hi</p>", "main", "tts_speak", false},
      {"blob:https://app.korvi.io/0b1c2d3e-uuid", "main", "tts_speak", false},
      {"about:blank", "main", "tts_speak", false},
      {"javascript:alert(1)", "main", "tts_speak", false},
      {"", "main", "tts_speak", false},
      {"app.korvi.io", "main", "tts_speak", false},
  };
  check(std::begin(cases), std::end(cases));
}

TEST_F(AdmissionTest, TheLocalPageOnlyInTheMainWindow) {
  const AdmissionCase cases[] = {
      {"app://localhost/index.html", "main", "tts_speak", true},
      {"app://localhost/", "main", "tts_available", true},
      {"app://localhost/index.html", "main", "korvi_update_begin", true},
      {"app://localhost/index.html", "main", "plugin:app|name", true},
      {"APP://LOCALHOST/index.html", "main", "tts_stop", true},
      {"app://localhost/index.html", "settings", "tts_speak", false},
      {"app://localhost/index.html", "Main", "tts_speak", false},
      {"app://localhost.evil.example/", "main", "tts_speak", false},
      {"app://localhost:8080/", "main", "tts_speak", false},
      {"app://evil.example/", "main", "tts_speak", false},
      {"korvi://localhost/index.html", "main", "tts_speak", false},
      {"http://localhost/index.html", "main", "tts_speak", false},
  };
  check(std::begin(cases), std::end(cases));
}

TEST_F(AdmissionTest, OnlyTheMainWindow) {
  const AdmissionCase cases[] = {
      {"https://app.korvi.io/app/waste-management?standalone=1", "settings", "tts_speak", false},
      {"https://app.korvi.io/", "Main", "tts_speak", false},
      {"https://app.korvi.io/", "main ", "tts_speak", false},
      {"https://app.korvi.io/", "main2", "tts_speak", false},
      {"https://app.korvi.io/", "", "tts_speak", false},
      {"https://app.korvi.io/", "*", "tts_speak", false},
      {"https://tenant.korvi.io/", "popup", "plugin:event|listen", false},
  };
  check(std::begin(cases), std::end(cases));
}

TEST_F(AdmissionTest, KeysWithoutARowAreRefusedEverywhere) {
  const char* const keys[] = {
      "TTS_SPEAK", "tts_speak ", " tts_speak", "tts", "tts_", "", "Tts_speak",
      "plugin:window|close", "plugin:event|emit ", "plugin:app|exit", "plugin:EVENT|listen",
      "__app-acl__", "allow-tts-speak", "core:default",
  };
  for (const char* url : {"https://app.korvi.io/", "https://tenant.korvi.io/", "app://localhost/index.html"}) {
    for (const char* key : keys) {
      const AdmissionCase c{url, "main", key, false};
      check(&c, &c + 1);
    }
  }
  EXPECT_EQ(webshell::refusal_text("TTS_SPEAK"), "Command TTS_SPEAK not allowed by ACL");
}

TEST_F(AdmissionTest, AnAdmittedCallCarriesTheEntriesThatAdmittedIt) {
  const webshell::Caller caller{false, "https://tenant.korvi.io/", "main", "main"};
  const std::vector<webshell::ResolvedEntry> entries = webshell::admit(table(), "tts_speak", caller);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].context.pattern.host, "*.korvi.io");
}

}  // namespace
}  // namespace korvi::config
