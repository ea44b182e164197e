#include "update/built_in_key.h"

#include "shell/core/fatal.h"

// Both come from the build: the key line checked at configure time (empty for no key) and
// the project's version.
#ifndef KORVI_UPDATE_PUBLIC_KEY_LINE
#error "KORVI_UPDATE_PUBLIC_KEY_LINE must be defined by the build"
#endif
#ifndef KORVI_RUNNING_VERSION
#error "KORVI_RUNNING_VERSION must be defined by the build"
#endif

namespace korvi::update {

const std::optional<UpdateSigner>& built_in_update_signer() {
  static const std::optional<UpdateSigner> signer = []() -> std::optional<UpdateSigner> {
    // Empty in a build without a key.
    constexpr std::string_view line = KORVI_UPDATE_PUBLIC_KEY_LINE;  // NOLINT(readability-redundant-string-init)
    if (line.empty()) return std::nullopt;
    const std::optional<PublicKey> key = parse_public_key(line);
    // Configure time refuses a malformed key; should one get through, nothing may start.
    if (!key) webshell::fatal("invalid KORVI_UPDATE_PUBLIC_KEY", "not a minisign public key");
    return UpdateSigner{*key, KORVI_RUNNING_VERSION};
  }();
  return signer;
}

}  // namespace korvi::update
