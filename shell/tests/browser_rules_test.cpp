// The browser rooms' pure rules, without a display: what the error page shows and offers,
// how download names are made harmless and numbered, and where links go.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/browser/downloads/download_names.h"
#include "shell/browser/downloads/opens_as_document.h"
#include "shell/browser/navigation/link_route.h"
#include "shell/browser/pages/error_page.h"
#include "shell/browser/window/zoom_steps.h"

namespace webshell {
namespace {

// Texts without catalogs: the messages as written, which is all these rules need.
const UiTexts& texts() {
  // Built on the first call and shared by the tests after that; a function-local static avoids any
  // dependence on initialisation order between source files.
  static const UiTexts texts(Localization{"webshell-test", "/nonexistent", {"en"}});
  return texts;
}

TEST(ErrorPageText, EscapesWhatItShowsAndOffersRetryOnlyForLoadableAddresses) {
  // The quote and bracket in the address would close the href attribute and open a script element;
  // the last field tries to add an image with an error handler. Both have to come out as plain
  // text, while the address still appears, escaped, as a link target.
  FailedLoad hostile{LoadProblem::other, "http://x.invalid/?q=\"><script>alert(1)</script>",
                     "<img src=x onerror=alert(2)>"};
  const std::string page = render_error_page(hostile, texts());
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("href=\"http://x.invalid/?q=&quot;&gt;&lt;script&gt;"), std::string::npos);
  // No double opening brace may remain, as a template placeholder left unfilled would leave one.
  EXPECT_EQ(page.find("{{"), std::string::npos);

  struct Case {
    const char* uri;
    bool retry;
  };
  // Retry is offered for https, http and app addresses. The other three schemes still get an error
  // page, but without the retry element.
  for (const Case& c : {Case{"https://app.example/x", true}, Case{"http://127.0.0.1:9/", true},
                        Case{"app://localhost/index.html", true}, Case{"javascript:alert(1)", false},
                        Case{"file:///etc/passwd", false}, Case{"data:text/html,x", false}}) {
    const std::string rendered = render_error_page({LoadProblem::offline, c.uri, ""}, texts());
    EXPECT_EQ(rendered.find("id=\"retry\"") != std::string::npos, c.retry) << c.uri;
  }
}

TEST(DownloadNames, SuggestedNamesAreMadeHarmless) {
  struct Case {
    std::string suggested, saved;
  };
  const std::string long_stem(300, 'a');
  for (const Case& c : std::vector<Case>{
           {"report.pdf", "report.pdf"},
           {"../../etc/passwd", "passwd"},
           {"C:\\Users\\me\\setup.exe", "setup.exe"},
           {"dir/", "download"},
           {".bashrc", "bashrc"},
           {"...", "download"},
           {"", "download"},
           {"  spaced name.txt  ", "spaced name.txt"},
           {"tab\there\n.txt", "tabhere.txt"},
           {"invoice\u202Efdp.exe", "invoicefdp.exe"},
           {"گزارش ماهانه.pdf", "گزارش ماهانه.pdf"},
           {"می\u200cخواهد.txt", "می\u200cخواهد.txt"},
           {"bad\xff.txt", "bad\uFFFD.txt"},
           {long_stem + ".pdf", std::string(kDownloadNameLimit - 4, 'a') + ".pdf"},
       }) {
    EXPECT_EQ(sanitise_download_name(c.suggested), c.saved) << c.suggested;
  }
}

TEST(DownloadNames, NumberedNamesSkipTakenOnes) {
  struct Case {
    std::string name;
    std::set<std::string> taken;
    std::string chosen;
  };
  // A free name is returned unchanged; otherwise counting starts at 1 and goes on past numbers
  // already taken. The number goes before the extension, and ".tar.gz" is kept together as one. In
  // "v1.2" the ".2" counts as an extension, which gives "v1 (1).2".
  for (const Case& c : std::vector<Case>{
           {"report.pdf", {}, "report.pdf"},
           {"report.pdf", {"report.pdf"}, "report (1).pdf"},
           {"report.pdf", {"report.pdf", "report (1).pdf"}, "report (2).pdf"},
           {"archive.tar.gz", {"archive.tar.gz"}, "archive (1).tar.gz"},
           {"README", {"README"}, "README (1)"},
           {"v1.2", {"v1.2"}, "v1 (1).2"},
       }) {
    EXPECT_EQ(unclaimed_download_name(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.chosen)
        << c.name;
  }
  // This name is exactly at the limit, so the four bytes of " (1)" have to come out of the stem:
  // kDownloadNameLimit - 8 letters remain, followed by " (1).pdf". Numbering after the length
  // check, without shortening again, would exceed the limit.
  const std::string longest = std::string(kDownloadNameLimit - 4, 'b') + ".pdf";
  const std::string numbered = unclaimed_download_name(longest, [&](const std::string& n) { return n == longest; });
  EXPECT_EQ(numbered.size(), kDownloadNameLimit);
  EXPECT_TRUE(numbered.ends_with(" (1).pdf")) << numbered;
}

TEST(LinkRoutes, WebAddressesStayDesktopOnesLeaveTheRestIsRefused) {
  struct Case {
    const char* uri;
    LinkRoute route;
  };
  // Schemes are compared without regard to case, as "HTTP:" and "Tel:" show, and as a whole:
  // "mailto-x:" must not pass as "mailto:". Whatever is on neither list is refused, and so is text
  // with no scheme or no content.
  for (const Case& c : {Case{"https://example.org/", LinkRoute::view}, Case{"HTTP://x.org", LinkRoute::view},
                        Case{"app://localhost/index.html", LinkRoute::view}, Case{"about:blank", LinkRoute::view},
                        Case{"data:text/html,x", LinkRoute::view}, Case{"blob:https://x.org/1", LinkRoute::view},
                        Case{"mailto:a@b.org", LinkRoute::desktop}, Case{"Tel:+1", LinkRoute::desktop},
                        Case{"sms:+1", LinkRoute::desktop}, Case{"geo:1,2", LinkRoute::desktop},
                        Case{"file:///etc/passwd", LinkRoute::refused}, Case{"ssh://h", LinkRoute::refused},
                        Case{"ftp://h/", LinkRoute::refused}, Case{"mailto-x:a", LinkRoute::refused},
                        Case{"javascript:alert(1)", LinkRoute::refused}, Case{"no scheme", LinkRoute::refused},
                        Case{"", LinkRoute::refused}}) {
    EXPECT_EQ(link_route(c.uri), c.route) << c.uri;
  }
}

TEST(NewWindowsRule, OnlyWebAddressesWithAHostLeave) {
  struct Case {
    const char* uri;
    bool opens;
  };
  for (const Case& c :
       {Case{"https://example.org/a", true}, Case{"HTTP://Example.org", true}, Case{"http:///nohost", false},
        Case{"ftp://example.org/", false}, Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
        Case{"mailto:x@example.org", false}, Case{"app://localhost/index.html", false}, Case{"not a uri", false},
        Case{"", false}}) {
    EXPECT_EQ(opens_in_default_browser(c.uri), c.opens) << c.uri;
  }
}

TEST(ZoomSteps, GoUpAndDownWithinTheirBounds) {
  struct Step {
    double from;
    int direction;
    double to;
  };
  // A level between two steps moves to its neighbour in the given direction, so 1.05 goes to 1.1
  // or 1.0. At the ends, 3.0 and 0.3 stay where they are, and an out-of-range 7.0 comes down to
  // the upper bound of 3.0 in one step.
  for (const Step& s : {Step{1.0, +1, 1.1}, Step{1.0, -1, 0.9}, Step{1.05, +1, 1.1}, Step{1.05, -1, 1.0},
                        Step{3.0, +1, 3.0}, Step{0.3, -1, 0.3}, Step{7.0, -1, 3.0}}) {
    EXPECT_DOUBLE_EQ(next_zoom_level(s.from, s.direction), s.to) << s.from << " " << s.direction;
  }
}

TEST(OpensAsDocument, DocumentsOpenProgramsScriptsAndInstallersNever) {
  struct Case {
    const char* type;
    bool opens;
  };
  // The major type does not decide: text/plain and image/png open, yet text/html and
  // image/svg+xml, which can carry script, do not. An empty type counts as unknown and does not
  // open.
  for (const Case& c :
       {Case{"application/pdf", true}, Case{"text/plain", true}, Case{"text/csv", true}, Case{"image/png", true},
        Case{"application/vnd.oasis.opendocument.text", true}, Case{"application/x-shellscript", false},
        Case{"application/x-desktop", false}, Case{"application/x-executable", false},
        Case{"application/vnd.debian.binary-package", false}, Case{"text/html", false}, Case{"image/svg+xml", false},
        Case{"application/javascript", false}, Case{"", false}}) {
    EXPECT_EQ(opens_as_document(c.type), c.opens) << c.type;
  }
}

}  // namespace
}  // namespace webshell
