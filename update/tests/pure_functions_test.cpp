// Name derivation, kinds, base64 decoding, percent and path text: the pure pieces.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "update/base64_chunk.h"
#include "update/installer_kind.h"
#include "update/installer_name.h"
#include "update/path_text.h"
#include "update/progress.h"
#include "update/tests/test_support.h"
#include "update/update_directory.h"

namespace korvi::update {
namespace {

using testing::encode_base64;
using testing::random_bytes;

// The name is what follows the last slash or backslash, reduced to ASCII letters, digits, dot,
// dash and underscore, and then stripped of dots at both ends. "Panel Setup (2).EXE" loses its
// blanks and parentheses and becomes "PanelSetup2.EXE"; a path that ends in a separator has no
// last part and so gives no name. The length limit of 128 bytes is applied last.
TEST(InstallerName, DerivesTheSafeName) {
  // 124 letters and the four bytes of ".msi" make exactly 128, the longest name accepted; one more
  // letter in front makes 129 and is refused, not shortened.
  const std::string letters124(124, 'a');
  const struct {
    std::string filename;
    std::optional<std::string> name;
  } cases[] = {
      {"C:\\Users\\me\\Downloads\\Panel Setup (2).EXE", "PanelSetup2.EXE"},
      {"../../x/app_1.2.AppImage", "app_1.2.AppImage"},
      {"...setup.deb...", "setup.deb"},
      {"\xC3\xBC.exe", "exe"},  // "ü.exe": the letter goes, then the leading dot
      {"dir/sub\\mixed/setup.msi", "setup.msi"},
      {"p\xC3\xA4" "ck age\t(1).deb", "pckage1.deb"},
      {"a-b_c.d", "a-b_c.d"},
      {".", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"setup.exe/", std::nullopt},
      {"setup.exe\\", std::nullopt},
      {"....", std::nullopt},
      {"\xC3\xBC\xC3\xBC", std::nullopt},
      {letters124 + ".msi", letters124 + ".msi"},      // 128 bytes
      {"a" + letters124 + ".msi", std::nullopt},       // 129 bytes
      {"x/" + letters124 + ".msi..", letters124 + ".msi"},  // trimmed before measuring
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installer_name(c.filename), c.name) << c.filename;
  }
}

TEST(InstallerName, NulBytesAreFilteredLikeAnyOtherByte) {
  // The explicit length of 10 matters: without it the string would end at the NUL and the test
  // would only see "set".
  EXPECT_EQ(installer_name(std::string("set\0up.exe", 10)), "setup.exe");
}

// Only the text from the last dot on decides, compared without regard to case: "setup.zip.exe"
// passes and "setup.exe.zip" does not. The dot is part of the suffix, so a bare "exe" or
// "setupexe" is no installer.
TEST(InstallerKind, AcceptsTheFourSuffixesInAnyCase) {
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {
      {"setup.exe", true},      {"PanelSetup2.EXE", true}, {"Setup.MSI", true},      {"tool.AppImage", true},
      {"pkg.DEB", true},        {"setup.zip.exe", true},   {"setup.zip", false},     {"setup.exe.zip", false},
      {"exe", false},           {"setupexe", false},       {"tool.appimag", false},  {"setup.deb-", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_installer_suffix(c.name), c.accepted) << c.name;
  }
}

// The suffix picks the launch. An .exe or .msi is run by its own path with three fixed arguments,
// an AppImage by its own path after it is made executable, and a .deb is an argument of xdg-open,
// the one program here looked up on the search path.
TEST(InstallerLaunch, DescribesTheProgramForEachKind) {
  using Args = std::vector<std::string>;
  const struct {
    std::string path;
    std::string program;
    Args args;
    bool search_path;
    bool make_executable;
  } cases[] = {
      {"/t/korvi-update/Setup.MSI", "/t/korvi-update/Setup.MSI", {"/S", "/UPDATE", "/R"}, false, false},
      {"/t/korvi-update/x.exe", "/t/korvi-update/x.exe", {"/S", "/UPDATE", "/R"}, false, false},
      {"/t/korvi-update/tool.AppImage", "/t/korvi-update/tool.AppImage", {}, false, true},
      {"/t/korvi-update/pkg.deb", "xdg-open", {"/t/korvi-update/pkg.deb"}, true, false},
      // Only the file name decides, not a directory that happens to look like an installer.
      {"/t/a.exe/korvi-update/pkg.deb", "xdg-open", {"/t/a.exe/korvi-update/pkg.deb"}, true, false},
      {"/t/x.AppImage/korvi-update/a.msi", "/t/x.AppImage/korvi-update/a.msi", {"/S", "/UPDATE", "/R"}, false, false},
  };
  for (const auto& c : cases) {
    const InstallerLaunch launch = installer_launch(c.path);
    EXPECT_EQ(launch.program, c.program) << c.path;
    EXPECT_EQ(launch.args, c.args) << c.path;
    EXPECT_EQ(launch.search_path, c.search_path) << c.path;
    EXPECT_EQ(launch.make_executable, c.make_executable) << c.path;
  }
}

// Each character adds six bits and a byte comes out once eight are there; bits left at the end are
// dropped. So "QUJ" (18 bits) gives two bytes and a lone "Q" none. Blanks, tabs, CR and LF are
// skipped wherever they stand, and the first "=" ends the input, with or without its partner.
TEST(DecodeChunk, DecodesTheAcceptedForms) {
  const struct {
    std::string data;
    std::string bytes;
  } cases[] = {
      {"QQ==", "A"},
      {"QUJD", "ABC"},
      {"QUJ", "AB"},
      {"Q", ""},
      {"", ""},
      {"QU JD\r\n", "ABC"},
      {" \t\r\n", ""},
      {"QQ=", "A"},
      {"QQ==\x01-_\xFF!QUJD", "A"},  // everything after "=" is ignored
      {"=QUJD", ""},
      {"QR", "A"},                   // leftover bits need not be zero
      {"QUJDRA", "ABCD"},
      {"Q U\nJ\tD R\rA", "ABCD"},
      {"QUJ DREVG", "ABCDEF"},       // a blank mid-quantum, then whole quanta again
      {"//+/", "\xFF\xFF\xBF"},
      {"AAAA", std::string(3, '\0')},
  };
  for (const auto& c : cases) {
    auto decoded = decode_chunk(c.data);
    ASSERT_TRUE(decoded.ok()) << c.data;
    EXPECT_EQ(decoded.value(), c.bytes) << c.data;
  }
}

// One bad byte before any "=" refuses the whole chunk, so no partly decoded data comes back. The
// URL-safe "-" and "_" are outside this alphabet, and vertical tab and form feed are not among the
// skipped blanks although C's isspace counts them.
TEST(DecodeChunk, RefusesBytesOutsideTheAlphabet) {
  const std::string cases[] = {"Q-==",   "QU_D",     "QUJD\x01", "QUJD\x0B", "QUJD\x0C", std::string("QU\0D", 4),
                               "QUJD\x80", "QUJD\xFF", "QUJD.",    "QUJD*",    "\xC3\xBCQUJD"};
  for (const std::string& data : cases) {
    auto decoded = decode_chunk(data);
    ASSERT_FALSE(decoded.ok()) << data;
    EXPECT_EQ(decoded.error(), "bad base64");
  }
}

TEST(DecodeChunk, RoundTripsLongDataWithAndWithoutLineBreaks) {
  // Sizes 0 to 5 meet each remainder modulo 3, and with it each form of padding; 65537 leaves a
  // remainder of 2 at the end of a long text.
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 1000u, 65537u}) {
    const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
    const std::string text = encode_base64(bytes);
    std::string wrapped;
    // 77 is not a multiple of 4 (19 * 4 + 1), so the line breaks fall inside quanta and the
    // decoder has to carry its pending bits across them.
    for (std::size_t i = 0; i < text.size(); i += 77) wrapped += text.substr(i, 77) + "\r\n";
    for (const std::string& data : {text, wrapped}) {
      auto decoded = decode_chunk(data);
      ASSERT_TRUE(decoded.ok()) << size;
      EXPECT_EQ(decoded.value(), bytes) << size;
    }
  }
}

// The quotient is taken first and then scaled, which is visible in the result: 29 of 200 gives 14,
// while 29 * 100 / 200 would be 14.5 and round to 15. Halves go away from zero, more than the
// total still reads 100, and a total of 0 means unknown and gives -1.
TEST(ProgressPercent, RoundsTheScaledQuotient) {
  // The largest count against a total of 1 is far outside the range of the int32 result, so the
  // cap at 100 has to hold before the value is narrowed.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t received;
    std::uint64_t total;
    std::int32_t percent;
  } cases[] = {
      {29, 200, 14},  // 29 / 200 * 100 is 14.499999999999998
      {1, 8, 13},     // 12.5 goes away from zero
      {3, 8, 38},     // 37.5
      {1, 200, 1},    // 0.5
      {0, 200, 0},
      {200, 200, 100},
      {201, 200, 100},
      {kMax, 1, 100},
      {1, kMax, 0},
      {0, 0, -1},
      {5, 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent) << c.received << " of " << c.total;
  }
}

// The text is compared byte for byte, so a blank or another member order would fail. The largest
// 64-bit count must appear with all its digits; a detour through double would turn it into
// 18446744073709551616.
TEST(ProgressPayload, IsCompactJsonInMemberOrder) {
  EXPECT_EQ(progress_payload(29, 200, 14), R"({"received":29,"total":200,"percent":14})");
  EXPECT_EQ(progress_payload(7, 0, -1), R"({"received":7,"total":0,"percent":-1})");
  EXPECT_EQ(progress_payload(18446744073709551615u, 18446744073709551615u, 100),
            R"({"received":18446744073709551615,"total":18446744073709551615,"percent":100})");
}

// Valid UTF-8 passes unchanged. The start of a sequence that is cut short becomes one U+FFFD, and
// the byte after it is kept, as the slash in the third group of cases shows. Where the second byte
// can never follow the first, as in overlong forms and surrogates, each byte is replaced by
// itself.
TEST(PathDisplayText, ReplacesEachInvalidSequence) {
  const std::string kFffd = "\xEF\xBF\xBD";
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"/tmp/korvi-update/a.exe", "/tmp/korvi-update/a.exe"},
      {"/tmp/\xD9\xBE\xD8\xB3/\xE2\x82\xAC/\xF0\x9F\x98\x80", "/tmp/\xD9\xBE\xD8\xB3/\xE2\x82\xAC/\xF0\x9F\x98\x80"},
      {"/tmp/\xFF/a", "/tmp/" + kFffd + "/a"},
      {"\xE2\x82/", kFffd + "/"},                  // a truncated sequence is one replacement
      {"\xF0\x9F\x98", kFffd},                     // also at the very end
      {"\xC0\xAF", kFffd + kFffd},                 // overlong form
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},     // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\x80\xBF", kFffd + kFffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_display_text(c.path), c.text) << c.path;
  }
}

// Joining adds a slash only when the directory is not empty and does not end in one. Splitting
// keeps "/" as the directory of "/a.exe", so joining the two parts again gives the same path.
TEST(PathText, JoinsAndSplitsInstallerPaths) {
  EXPECT_EQ(join_path("/tmp", "korvi-update"), "/tmp/korvi-update");
  EXPECT_EQ(join_path("/tmp/", "korvi-update"), "/tmp/korvi-update");
  EXPECT_EQ(join_path("", "korvi-update"), "korvi-update");
  EXPECT_EQ(join_path("/", "korvi-update"), "/korvi-update");
  using Parts = std::pair<std::string, std::string>;
  EXPECT_EQ(split_installer_path("/tmp/korvi-update/a.exe"), Parts("/tmp/korvi-update", "a.exe"));
  EXPECT_EQ(split_installer_path("korvi-update/a.exe"), Parts("korvi-update", "a.exe"));
  EXPECT_EQ(split_installer_path("/a.exe"), Parts("/", "a.exe"));
}

// Only an unset TMPDIR falls back to /tmp. A value that is set is used as it stands, trailing
// slash included, and an empty one therefore leads to a relative update directory.
TEST(TemporaryDirectory, ComesFromTmpdirOrIsTmp) {
  {
    testing::ScopedEnv unset("TMPDIR", std::nullopt);
    EXPECT_EQ(temporary_directory(), "/tmp");
    EXPECT_EQ(update_directory_path(), "/tmp/korvi-update");
  }
  {
    testing::ScopedEnv set("TMPDIR", "/var/tmp/x/");
    EXPECT_EQ(temporary_directory(), "/var/tmp/x/");
    EXPECT_EQ(update_directory_path(), "/var/tmp/x/korvi-update");
  }
  {
    testing::ScopedEnv empty("TMPDIR", "");
    EXPECT_EQ(update_directory_path(), "korvi-update");
  }
}

}  // namespace
}  // namespace korvi::update
