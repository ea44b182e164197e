// Verifying a minisign signature over an installer through an open descriptor. The file is
// read from its start to its end in fixed-size pieces, so memory does not grow with it.
#pragma once

#include <cstdint>

#include "shell/core/result.h"
#include "update/minisign_text.h"

namespace korvi::update {

inline constexpr const char* kSignatureInvalid = "update signature invalid";

// Checks, with `key`: the global signature over the trusted comment, then the signature over
// the bytes `fd` reads (from offset 0 to the end, which must be `size` bytes away). Each
// piece read is written to `copy_fd` as well when that is set.
// Failures: kSignatureInvalid, "incomplete download" when the file's length changed, or
// the operating-system error text of a failed read or write.
webshell::Status verify_signed_file(int fd, std::uint64_t size, const PublicKey& key,
                                    const MinisignSignature& signature, int copy_fd = -1);

}  // namespace korvi::update
