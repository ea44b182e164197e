// Signed installers, with fixtures made by the real minisign: throwaway key pairs in a
// temporary directory, installers signed in both of minisign's forms, and every way a
// signature can be wrong. A refused install starts nothing, schedules no exit and leaves
// the download as it was, so that the right signature still installs afterwards.
#include <fcntl.h>
#include <glib.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "update/file_io.h"
#include "update/minisign_text.h"
#include "update/signature_check.h"
#include "update/signed_installer.h"
#include "update/tests/test_support.h"
#include "update/update_commands.h"

namespace korvi::update {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The cases of AVersionBelowTheRunningOneIsRefused lie just below, at and above this value, and
// other tests spell it out in their comments, so a change here has to be carried over to them.
constexpr const char* kRunningVersion = "2.4.0";

// What a test needs of a key: the base64 line of the public file, ready for parse_public_key, and
// the path of the secret file, which lies in the directory of the Minisign object that made it.
struct KeyPair {
  std::string public_line;
  std::string secret_path;
};

// Key pairs and signatures made with minisign in a directory of their own.
class Minisign {
 public:
  KeyPair make_key_pair(const std::string& name) {
    const std::string pub = dir_ / (name + ".pub"), key = dir_ / (name + ".key");
    // "-W" makes a secret key without a password; otherwise minisign would ask for one, here and
    // again at each signing.
    EXPECT_TRUE(run_program({KORVI_MINISIGN, "-G", "-W", "-p", pub, "-s", key})) << "minisign -G";
    const std::string text = read_file(pub);
    const std::size_t feed = text.find('\n');
    // The public file has a comment line first and the key on the second, so the key is the text
    // between the first two line feeds.
    return {text.substr(feed + 1, text.find('\n', feed + 1) - feed - 1), key};
  }

  // The signature file minisign writes for `content`; `flags` such as "-l" or "-t", "...".
  // Without a "-t" of their own the trusted comment names the running version, as the
  // vendor signs; `minisigns_default` leaves minisign's own trusted comment instead.
  std::string sign(const KeyPair& key, const std::string& content, std::vector<std::string> flags = {},
                   bool minisigns_default = false) {
    // The default is added only when the caller gave no "-t", so {"-l"} still gets a version while
    // {"-t", "version:2.4.1"} keeps its own. Without this the legacy form would be refused for
    // having no version, whatever its signature.
    if (!minisigns_default && std::find(flags.begin(), flags.end(), "-t") == flags.end()) {
      flags.insert(flags.end(), {"-t", std::string("version:") + kRunningVersion});
    }
    // A new number for each call keeps signatures apart even when the same content is signed again
    // with another comment.
    const std::string file = dir_ / ("signed-" + std::to_string(++count_));
    write_file(file, content);
    std::vector<std::string> argv = {KORVI_MINISIGN, "-S", "-s", key.secret_path, "-m", file, "-x", file + ".minisig"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    EXPECT_TRUE(run_program(argv)) << "minisign -S";
    return read_file(file + ".minisig");
  }

 private:
  ScratchDir dir_;
  int count_ = 0;
};

// A key that does not parse is reported by EXPECT and replaced by a default one, since ASSERT
// cannot be used in a function that returns a value.
UpdateSigner signer_for(const KeyPair& key) {
  const auto parsed = parse_public_key(key.public_line);
  EXPECT_TRUE(parsed.has_value()) << key.public_line;
  return {parsed.value_or(PublicKey{}), kRunningVersion};
}

// The signature text with one bit flipped in the base64 line `line` (1 or 3) at byte `at`.
std::string flip_in_line(const std::string& signature, int line, std::size_t at) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits the text at its line feeds: 0 is the untrusted comment, 1 the signature, 2 the trusted
  // comment and 3 the global signature. Text after the last line feed would be lost, but minisign
  // ends each line with one.
  for (std::size_t feed; (feed = signature.find('\n', start)) != std::string::npos; start = feed + 1) {
    lines.push_back(signature.substr(start, feed - start));
  }
  gsize size = 0;
  guchar* bytes = g_base64_decode(lines.at(line).c_str(), &size);
  bytes[at] ^= 0x01;
  // Encoding again keeps the line valid base64 of the same length, so a refusal comes from the
  // changed bit and not from the shape of the text.
  gchar* encoded = g_base64_encode(bytes, size);
  lines[line] = encoded;
  g_free(encoded);
  g_free(bytes);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The recorder logs one line per run, so this is the number of installers started so far; the
// tests expect 0 before the first run.
std::size_t line_count(const std::string& path) {
  const std::string text = read_file(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string replace_once(std::string text, const std::string& from, const std::string& to) {
  // `from` must occur in the text: otherwise find gives npos and replace throws std::out_of_range,
  // so a case whose text no longer matches fails loudly instead of testing an unchanged signature.
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The one argument of the first run a recorder logged: "1 [<path>] out=...".
std::string handed_path(const std::string& log) {
  // A run without arguments logs no brackets, and then the result is empty.
  const std::size_t open = log.find('['), close = log.find(']');
  return open == std::string::npos || close == std::string::npos ? std::string() : log.substr(open + 1, close - open - 1);
}

// Downloads go through the session of InstallerTest and are installed against the vendor's key.
// The key pairs are shared by the whole suite and are only read by the tests, while each test has
// its own fixture object and counts its runs from zero.
class SignedInstallTest : public InstallerTest {
 protected:
  // Runs once before the first test of the suite, so that minisign makes the two pairs only once.
  static void SetUpTestSuite() {
    minisign_ = new Minisign;
    vendor_ = new KeyPair(minisign_->make_key_pair("vendor"));
    stranger_ = new KeyPair(minisign_->make_key_pair("stranger"));
  }
  static void TearDownTestSuite() {
    delete stranger_;
    delete vendor_;
    delete minisign_;
  }

  // No value means the caller gave no signature at all. The call returns only when the check has
  // its answer; an installer that was started may still be running then, which is why successes
  // are waited for through the log.
  webshell::Result<std::string> install(const std::optional<std::string>& signature) {
    return korvi_update_install_signed_by(app_, session_, signature, signer_for(*vendor_));
  }

  // Installs with a right signature and waits until the installer has run `runs` times in all.
  void expect_installed(const std::optional<std::string>& signature, std::size_t runs, const std::string& label) {
    // `runs` is the total since the start of the test, not the runs of this call, so callers raise
    // their counter before each install. A failed ASSERT leaves only this helper; the caller's
    // loop goes on.
    auto answer = install(signature);
    ASSERT_TRUE(answer.ok()) << label << ": " << answer.error();
    EXPECT_TRUE(wait_for_lines(log_path(), runs).has_value()) << label << ": the installer did not run";
  }

  static Minisign* minisign_;
  static KeyPair* vendor_;
  static KeyPair* stranger_;
};

// Static members need a definition outside the class; they stay null until SetUpTestSuite fills
// them.
Minisign* SignedInstallTest::minisign_ = nullptr;
KeyPair* SignedInstallTest::vendor_ = nullptr;
KeyPair* SignedInstallTest::stranger_ = nullptr;

TEST_F(SignedInstallTest, BothOfMinisignsFormsVerifyAndTheInstallerStartsFromItsFile) {
  // The installer is a shell script that logs its own run, and the padding is a comment line, so
  // the script stays runnable while the signed content grows by 200000 bytes.
  const std::string installer = recorder_script() + "# padding " + std::string(200000, 'x') + "\n";
  // Pre-hashed signatures cover a hash of the file and legacy ones the file itself, so the two
  // take different ways through the check. The third form names a version above the running one.
  const struct {
    const char* what;
    std::vector<std::string> flags;
  } forms[] = {{"pre-hashed (the default)", {}}, {"legacy", {"-l"}}, {"with a version", {"-t", "version:2.4.1"}}};
  std::size_t runs = 0;
  for (const auto& form : forms) {
    const std::string signature = minisign_->sign(*vendor_, installer, form.flags);
    const std::string path = download("tool.AppImage", installer);
    expect_installed(signature, ++runs, form.what);
    // An AppImage has to be executable to start; the refused installs further down leave the mode
    // at 0600.
    EXPECT_EQ(mode_of(path), 0755) << form.what;
  }
  // Each run must log no arguments and both output streams on /dev/null. Comparing the whole log
  // also rules out an extra run.
  std::string lines;
  for (std::size_t i = 0; i < runs; ++i) lines += "0 out=/dev/null err=/dev/null\n";
  EXPECT_EQ(read_file(log_path()), lines);
  EXPECT_TRUE(backend_->wait_for_exit(5s).has_value());
}

TEST_F(SignedInstallTest, APackageAndAWindowsInstallerStartOnlyWithTheirSignature) {
  install_fake_xdg_open();
  const std::string package = "a package's bytes";
  const std::string package_path = download("pkg.deb", package);
  // The same download is installed a few lines later without being fetched again, so this refusal
  // must leave both the file and the session usable.
  auto refused = install(std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "update signature missing");
  expect_installed(minisign_->sign(*vendor_, package), 1, "package");
  // The opener gets the read-only copy the check wrote, beside the download, not the download.
  const std::string handed = handed_path(read_file(log_path()));
  EXPECT_EQ(read_file(log_path()), "1 [" + handed + "] out=/dev/null err=/dev/null\n");
  EXPECT_TRUE(handed.starts_with(update_dir() + "/verified-")) << handed;
  EXPECT_TRUE(handed.ends_with("/pkg.deb")) << handed;
  EXPECT_NE(handed, package_path);
  EXPECT_EQ(read_file(handed), package);
  // The copy can only be read by its owner and not written, unlike the download, which the session
  // creates for writing.
  EXPECT_EQ(mode_of(handed), 0400);

  const std::string setup = recorder_script();
  const std::string setup_path = download("Setup.exe", setup);
  // The launch of an .exe does not ask for the file to be made executable, as it does for an
  // AppImage, so the test sets the bit itself to let the script run here.
  ASSERT_EQ(::chmod(setup_path.c_str(), 0700), 0);
  expect_installed(minisign_->sign(*vendor_, setup), 2, "windows installer");
  // The first line belongs to the package, so the comparison starts after the first line feed and
  // sees only the run of the .exe with its three arguments.
  EXPECT_EQ(read_file(log_path()).substr(read_file(log_path()).find('\n') + 1),
            "3 [/S] [/UPDATE] [/R] out=/dev/null err=/dev/null\n");
}

// Each case downloads, is refused with its own message, and is then followed by an install with
// the right signature. That second half shows that the refusal came from the one change made and
// that nothing of the failed attempt stays behind.
TEST_F(SignedInstallTest, EveryWrongSignatureIsRefusedAndTheRightOneStillInstalls) {
  const std::string installer = recorder_script();
  const std::string good = minisign_->sign(*vendor_, installer, {"-t", "timestamp:1\tfile:tool.AppImage\tversion:2.4.0"});
  const std::string trusted_line = "trusted comment: timestamp:1\tfile:tool.AppImage\tversion:2.4.0";
  std::string flipped_file = installer;
  // One bit in the middle changes and the length stays the same, so the size alone cannot give the
  // change away.
  flipped_file[flipped_file.size() / 2] ^= 0x04;
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 engine(7);
  std::string binary(4096, '\0');
  for (char& c : binary) c = static_cast<char>(engine());

  const struct {
    const char* what;
    // A function and not a string, so that a signature is made only when its case runs; the ones
    // by the stranger's key call minisign for it.
    std::function<std::string()> signature;
    std::string downloaded;  // the installer as it arrives
    const char* failure;
  } cases[] = {
      {"one bit flipped in the file", [&] { return std::string(good); }, flipped_file, "update signature invalid"},
      {"one bit flipped in the signature", [&] { return flip_in_line(good, 1, 40); }, installer,
       "update signature invalid"},
      {"one bit flipped in the algorithm", [&] { return flip_in_line(good, 1, 1); }, installer,
       "update signature invalid"},
      {"one bit flipped in the trusted comment",
       [&] { return replace_once(good, trusted_line, replace_once(trusted_line, "timestamp:1", "timestamp:0")); },
       installer, "update signature invalid"},
      {"one bit flipped in the global signature", [&] { return flip_in_line(good, 3, 10); }, installer,
       "update signature invalid"},
      {"signed by another key", [&] { return minisign_->sign(*stranger_, installer); }, installer,
       "update signed by another key"},
      {"another key's signature under the vendor's key id", [&] {
         const std::string foreign = minisign_->sign(*stranger_, installer);
         std::string text = foreign;
         // Gives line `n`, counted from 0, by stepping past `n` line feeds; `n` must be a line the
         // text has.
         const auto line_of = [](const std::string& s, int n) {
           std::size_t at = 0;
           for (int i = 0; i < n; ++i) at = s.find('\n', at) + 1;
           return s.substr(at, s.find('\n', at) - at);
         };
         gsize vendor_size = 0, foreign_size = 0;
         guchar* vendor_bytes = g_base64_decode(line_of(good, 1).c_str(), &vendor_size);
         guchar* foreign_bytes = g_base64_decode(line_of(foreign, 1).c_str(), &foreign_size);
         // Bytes 2 to 9 are the key id, after the two algorithm bytes. With the vendor's id in
         // place the comparison of ids no longer refuses the signature, so the message changes
         // from "signed by another key" to "invalid": the id only selects the key, and the
         // signature itself has to verify.
         std::copy(vendor_bytes + 2, vendor_bytes + 10, foreign_bytes + 2);
         gchar* encoded = g_base64_encode(foreign_bytes, foreign_size);
         // The encoded text is copied into a string here, so it may be freed only after this line.
         text = replace_once(text, line_of(foreign, 1), encoded);
         g_free(encoded);
         g_free(foreign_bytes);
         g_free(vendor_bytes);
         return text;
       },
       installer, "update signature invalid"},
      {"truncated", [&] { return good.substr(0, good.size() / 2); }, installer, "update signature invalid"},
      {"empty", [] { return std::string(); }, installer, "update signature missing"},
      {"huge (10 MiB)", [&] { return good + std::string(std::size_t{10} * 1024 * 1024, 'A'); }, installer,
       "update signature invalid"},
      {"not text", [&] { return binary; }, installer, "update signature invalid"},
      {"a control byte in the comment", [&] { return replace_once(good, "timestamp:1", "timestamp:\x01"); },
       installer, "update signature invalid"},
      {"an extra line", [&] { return good + "untrusted comment: more\n"; }, installer, "update signature invalid"},
  };
  std::size_t runs = 0;
  for (const auto& c : cases) {
    const std::string path = download("tool.AppImage", c.downloaded);
    auto answer = install(c.signature());
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error(), c.failure) << c.what;
    // The record of the download must survive the refusal, because the right signature below
    // installs the same download in most cases.
    EXPECT_TRUE(record().has_value()) << c.what;
    EXPECT_EQ(mode_of(path), 0600) << c.what << ": nothing was made executable";
    // Nothing was started: the log holds only the runs of the right installs so far.
    EXPECT_EQ(line_count(log_path()), runs) << c.what;

    // Only a case that changed the file needs a new download. In the others the file from before
    // the refusal is installed, which fails if the refused attempt altered or closed it.
    if (c.downloaded != installer) download("tool.AppImage", installer);
    expect_installed(good, ++runs, c.what);
  }
  // One exit request per right install and none for a refused one: they all come 900 ms
  // after their install, so any from a refused install would be in before the last one.
  EXPECT_TRUE(backend_->wait_for_exit_count(runs, 10s));
  // The line above waits for at least the expected requests; this one makes sure there are no
  // more.
  EXPECT_EQ(backend_->exit_count(), runs);
  auto missing = install(std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "update signature missing");
}

// A right signature is not enough: the trusted comment must also name a version that is not below
// the running 2.4.0. Parts compare as numbers, so 10.0.0 is newer although its text sorts before
// "2.4.0", the same version may be installed again, and 2.4.0-rc.1 counts as older than 2.4.0. The
// field is found between tabs by its exact name, so "myversion:" and "Version:" are no version,
// while "version:" without a readable value is a bad one.
TEST_F(SignedInstallTest, AVersionBelowTheRunningOneIsRefused) {
  const std::string installer = recorder_script();
  const struct {
    const char* comment;
    const char* failure;  // null: installed
  } cases[] = {
      {"version:2.3.9", "update is older than this version"},
      {"version:1.99.99", "update is older than this version"},
      {"version:2.4.0-rc.1", "update is older than this version"},
      {"timestamp:5\tversion:2.3.0\tfile:tool.AppImage", "update is older than this version"},
      {"version:two", "bad update version"},
      {"version:", "bad update version"},
      {"version:2.4.0", nullptr},
      {"version:2.4.1", nullptr},
      {"version:10.0.0", nullptr},
      {"timestamp:5\tversion:2.4.0\tfile:tool.AppImage", nullptr},
      // Without a version an old installer could be signed and brought back.
      {"timestamp:5\tfile:tool.AppImage", "update signature has no version"},
      {"myversion:1.0.0", "update signature has no version"},
      {"Version:0.1.0", "update signature has no version"},
      {"VERSION:2.4.1", "update signature has no version"},
      {"version :2.4.1", "update signature has no version"},
      {"", "update signature has no version"},
  };
  std::size_t runs = 0;
  for (const auto& c : cases) {
    download("tool.AppImage", installer);
    const std::string signature = minisign_->sign(*vendor_, installer, {"-t", c.comment});
    if (c.failure) {
      auto answer = install(signature);
      ASSERT_FALSE(answer.ok()) << c.comment;
      EXPECT_EQ(answer.error(), c.failure) << c.comment;
    } else {
      expect_installed(signature, ++runs, c.comment);
    }
  }
  // The log grew only by the accepted versions, so no refused one was started.
  EXPECT_EQ(line_count(log_path()), runs);

  // minisign's own trusted comment ("timestamp:...\tfile:...\thashed") names no version.
  download("tool.AppImage", installer);
  // The last argument keeps sign() from adding its own version.
  const std::string unversioned = minisign_->sign(*vendor_, installer, {}, true);
  // Guards the premise of this case: if minisign's comment ever held the word, the refusal below
  // would no longer test a missing version.
  ASSERT_EQ(unversioned.find("version"), std::string::npos) << unversioned;
  auto answer = install(unversioned);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "update signature has no version");
  EXPECT_EQ(line_count(log_path()), runs);
}

// The check reads the file as it is at install time and does not rely on what was seen while the
// chunks came in.
TEST_F(SignedInstallTest, AFileChangedAfterTheLastChunkIsRefused) {
  const std::string installer = recorder_script();
  const std::string signature = minisign_->sign(*vendor_, installer);
  const std::string path = download("tool.AppImage", installer);
  std::string other = installer;
  other.back() = ' ';
  {
    // Opened without O_TRUNC and written from offset 0, so the same file keeps its length and only
    // its content changes. The block closes the descriptor before the install.
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::pwrite(fd.get(), other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
  }
  // With the size unchanged, only the signature can tell the two files apart.
  ASSERT_EQ(size_of(path), installer.size());
  auto answer = install(signature);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "update signature invalid");
  EXPECT_FALSE(exists(log_path()));

  // Putting the signed bytes back is enough to install without a new download, so the refusal has
  // not ended the session's download.
  write_file(path, installer, 0600);
  expect_installed(signature, 1, "the file put back");
}

// The legacy form is checked from libsodium's group operations with the file streamed; it
// must agree with libsodium's own one-call check on right and wrong signatures alike.
TEST(WholeFileSignature, AgreesWithLibsodiumOnRightAndWrongSignatures) {
  // sodium_init gives 0 the first time and 1 when the library is already set up; only a negative
  // value is a failure.
  ASSERT_GE(sodium_init(), 0);
  ScratchDir dir;
  std::mt19937 engine(11);
  // The mode below is the round modulo 4, so 40 rounds give ten of each, with new keys and a new
  // message every time.
  for (int round = 0; round < 40; ++round) {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES], secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(public_key, secret_key);
    // Lengths run from 0 to 4999, so an empty message is possible, and the last check of the loop
    // allows for it.
    const std::string message = random_bytes(engine() % 5000, static_cast<unsigned>(round));
    MinisignSignature signature;
    signature.content = SignedContent::whole_file;
    crypto_sign_detached(signature.signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key);
    signature.trusted_comment = "round " + std::to_string(round);
    // The global signature covers the 64 signature bytes followed directly by the trusted comment,
    // which ties the comment to this signature.
    std::string global_input(reinterpret_cast<const char*>(signature.signature.data()), 64);
    global_input += signature.trusted_comment;
    PublicKey key;
    std::copy(public_key, public_key + 32, key.key.begin());

    std::string file_bytes = message;
    const int mode = round % 4;  // 0: right; 1: file flipped; 2: R flipped; 3: S flipped
    if (mode == 1 && !file_bytes.empty()) {
      // Flips one random bit of one random byte; the length stays as it was signed.
      char& byte = file_bytes[engine() % file_bytes.size()];
      byte = static_cast<char>(static_cast<unsigned char>(byte) ^ (1U << (engine() % 8)));
    }
    // An Ed25519 signature is R in its first 32 bytes and S in its last 32. They enter the check
    // differently, R as a point and S as a scalar, so each is damaged in rounds of its own.
    if (mode == 2) signature.signature[engine() % 32] ^= 1 << (engine() % 8);
    if (mode == 3) signature.signature[32 + engine() % 32] ^= 1 << (engine() % 8);
    crypto_sign_detached(signature.global_signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global_input.data()), 64, secret_key);
    // Built again after the flips, so that the global signature is right for the damaged signature
    // too. Otherwise modes 2 and 3 would already be refused for the global signature, and the
    // check of the file would not be tested.
    global_input.assign(reinterpret_cast<const char*>(signature.signature.data()), 64);
    global_input += signature.trusted_comment;
    crypto_sign_detached(signature.global_signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global_input.data()), global_input.size(), secret_key);

    const std::string path = dir / ("m" + std::to_string(round));
    write_file(path, file_bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool ours = verify_signed_file(fd, file_bytes.size(), key, signature).ok();
    ::close(fd);
    // libsodium's own answer, from the whole file in memory, is the reference for the streamed
    // check.
    const bool theirs = crypto_sign_verify_detached(signature.signature.data(),
                                                    reinterpret_cast<const unsigned char*>(file_bytes.data()),
                                                    file_bytes.size(), public_key) == 0;
    EXPECT_EQ(ours, theirs) << "round " << round << " mode " << mode;
    // Agreement alone would also hold if both were wrong alike, so the expected answer is fixed as
    // well: right in mode 0, and in mode 1 only when the message was empty and there was no byte
    // to flip.
    EXPECT_EQ(ours, mode == 0 || (mode == 1 && message.empty())) << "round " << round;
  }
}

// A key line is read only if it is base64 of exactly 42 bytes: two for the algorithm, eight for
// the key id and 32 for the key, which makes 56 characters.
TEST(MinisignText, KeysAndSignaturesOfTheWrongShapeAreNotRead) {
  EXPECT_TRUE(parse_public_key("RWQIXBO9Q2H7jokT34P8+btWvV9A2ZO2QLskmZt4ZwxlEIzS9PW6RowS").has_value());
  // Blanks and line feeds around the key are dropped, so a line taken from a file with its line
  // end still parses.
  EXPECT_TRUE(parse_public_key(" RWQIXBO9Q2H7jokT34P8+btWvV9A2ZO2QLskmZt4ZwxlEIzS9PW6RowS\n").has_value());
  // Each entry departs from the good key in one way: too short, one character missing at the end,
  // four too many, a changed character among those that hold the algorithm, and the URL-safe "-"
  // in place of "+".
  for (const char* key : {"", "RWQ", "RWQIXBO9Q2H7jokT34P8+btWvV9A2ZO2QLskmZt4ZwxlEIzS9PW6Row",
                          "RWQIXBO9Q2H7jokT34P8+btWvV9A2ZO2QLskmZt4ZwxlEIzS9PW6RowSAAAA",
                          "RUQIXBO9Q2H7jokT34P8+btWvV9A2ZO2QLskmZt4ZwxlEIzS9PW6RowS",
                          "RWQIXBO9Q2H7jokT34P8-btWvV9A2ZO2QLskmZt4ZwxlEIzS9PW6RowS"}) {
    EXPECT_FALSE(parse_public_key(key).has_value()) << key;
  }
}

}  // namespace
}  // namespace korvi::update
