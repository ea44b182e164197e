/*
 * Decides from its signature text whether an installer is acceptable. check_installer_signature
 * parses the text, matches the key id, has the signatures verified and only then reads the version
 * from the trusted comment and compares it with the running one. The order matters, since the
 * comment proves nothing before verification. The version comparison follows semantic versioning,
 * pre-release parts included.
 */
#include "update/signed_installer.h"

#include <charconv>

#include "update/signature_check.h"

namespace korvi::update {
namespace {

bool is_number(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Pre-release identifiers: numbers compare as numbers and before words; words by bytes.
int compare_identifier(std::string_view a, std::string_view b) {
  const bool a_number = is_number(a), b_number = is_number(b);
  if (a_number && b_number) {
    // Comparing the digits as text avoids conversion, so a number of any length cannot overflow:
    // "9" comes before "10" by length, and "10" before "12" by bytes.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // no leading zeros
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (a_number != b_number) return a_number ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compare_pre_release(std::string_view a, std::string_view b) {
  // A version without a pre-release comes after every pre-release of it.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  while (true) {
    const std::size_t a_dot = a.find('.'), b_dot = b.find('.');
    // With no dot left, npos makes substr take the whole rest. For "rc.2" and "rc.10" the first
    // round ties on "rc" and the second finds 2 before 10.
    if (const int order = compare_identifier(a.substr(0, a_dot), b.substr(0, b_dot)); order != 0) return order;
    if (a_dot == std::string_view::npos || b_dot == std::string_view::npos) {
      if (a_dot == b_dot) return 0;
      return a_dot == std::string_view::npos ? -1 : 1;  // fewer identifiers come first
    }
    a.remove_prefix(a_dot + 1);
    b.remove_prefix(b_dot + 1);
  }
}

}  // namespace

int compare_versions(const webshell::SemVer& a, const webshell::SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  return compare_pre_release(a.pre_release, b.pre_release);
}

// "timestamp:1 version:1.2.3" gives "1.2.3". The result points into `comment` and must not outlive
// it. A bare "version:" gives an empty value, not nullopt.
std::optional<std::string_view> trusted_comment_version(std::string_view comment) {
  constexpr std::string_view kPrefix = "version:";
  std::size_t at = 0;
  while (at < comment.size()) {
    const std::size_t end = comment.find_first_of(" \t", at);
    // Two separators in a row produce an empty word, which cannot match and is passed over.
    const std::string_view word = comment.substr(at, end == std::string_view::npos ? end : end - at);
    if (word.starts_with(kPrefix)) return word.substr(kPrefix.size());
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

webshell::Status check_installer_signature(int fd, std::uint64_t size, const UpdateSigner& signer,
                                           const std::optional<std::string>& signature_text, int copy_fd) {
  if (!signature_text || signature_text->empty()) return webshell::Failure{kSignatureMissing};
  const std::optional<MinisignSignature> signature = parse_signature(*signature_text);
  if (!signature) return webshell::Failure{kSignatureInvalid};
  // The id is a plain label and proves nothing by itself; comparing it first gives a wrong key its
  // own message before the file is read.
  if (signature->key_id != signer.key.key_id) return webshell::Failure{kSignedByAnotherKey};
  // When this fails, `copy_fd` may already hold part or all of the file, so the copy counts only
  // once the whole function has succeeded.
  if (auto verified = verify_signed_file(fd, size, signer.key, *signature, copy_fd); !verified) return verified;

  // Only now is the comment known to be the vendor's.
  const auto named = trusted_comment_version(signature->trusted_comment);
  if (!named) return webshell::Failure{kNoVersion};
  const auto offered = webshell::parse_semver(*named);
  const auto running = webshell::parse_semver(signer.running_version);
  if (!offered || !running) return webshell::Failure{kBadVersion};
  // An equal version passes, so the running one can be installed again. An offered 2.0.0-rc.1 is
  // refused when 2.0.0 is running.
  if (compare_versions(offered.value(), running.value()) < 0) return webshell::Failure{kOlderVersion};
  return {};
}

}  // namespace korvi::update
