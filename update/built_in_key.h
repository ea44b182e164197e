// The vendor's update key this build was configured with (KORVI_UPDATE_PUBLIC_KEY or
// KORVI_UPDATE_PUBLIC_KEY_FILE), if any. With one, only installers signed by it start.
#pragma once

#include <optional>

#include "update/signed_installer.h"

namespace korvi::update {

// The built-in key with this build's version; empty in a build without a key.
const std::optional<UpdateSigner>& built_in_update_signer();

}  // namespace korvi::update
