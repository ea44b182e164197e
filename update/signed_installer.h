// What a vendor's signature must say before an installer may start: it is made with the
// vendor's key, it covers the bytes on disk, and the version it names is not older than the
// running one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"
#include "shell/core/semver.h"
#include "update/minisign_text.h"

namespace korvi::update {

inline constexpr const char* kSignatureMissing = "update signature missing";
inline constexpr const char* kSignedByAnotherKey = "update signed by another key";
inline constexpr const char* kOlderVersion = "update is older than this version";
inline constexpr const char* kBadVersion = "bad update version";
inline constexpr const char* kNoVersion = "update signature has no version";

// The key installers must be signed with, and the version they must not go below.
struct UpdateSigner {
  PublicKey key;
  std::string running_version;
};

// Checks the signature text the page sent for the installer open at `fd` (`size` bytes).
// Every byte read for the check is also written to `copy_fd` when it is set, so that the
// copy holds exactly the bytes that were verified.
// Failures: kSignatureMissing, "update signature invalid", kSignedByAnotherKey, kNoVersion
// (the trusted comment names no version: without one an old installer could be brought
// back), kBadVersion, kOlderVersion, or a failure of reading the file or writing the copy.
webshell::Status check_installer_signature(int fd, std::uint64_t size, const UpdateSigner& signer,
                                           const std::optional<std::string>& signature_text, int copy_fd = -1);

// The value of the first "version:" word of a trusted comment (words are separated by
// blanks or tabs), if there is one.
std::optional<std::string_view> trusted_comment_version(std::string_view comment);

// Semantic-version precedence: below zero when `a` comes before `b`, zero when equal.
int compare_versions(const webshell::SemVer& a, const webshell::SemVer& b);

}  // namespace korvi::update
