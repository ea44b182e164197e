#include "update/signature_check.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "shell/core/os_error.h"
#include "update/file_io.h"

namespace korvi::update {
namespace {

constexpr std::size_t kReadPiece = std::size_t{256} * 1024;

// The order of the Ed25519 group, little-endian.
constexpr std::uint8_t kGroupOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                          0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

bool is_canonical_scalar(const std::uint8_t* scalar) {
  for (int i = 31; i >= 0; --i) {
    if (scalar[i] != kGroupOrder[i]) return scalar[i] < kGroupOrder[i];
  }
  return false;  // equal to the order
}

// Feeds every byte from offset 0 to the end of the file to `consume` and to `copy_fd` when
// set; the count read.
webshell::Result<std::uint64_t> stream_file(int fd, int copy_fd,
                                            const std::function<void(const std::uint8_t*, std::size_t)>& consume) {
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const auto buffer = std::make_unique<std::uint8_t[]>(kReadPiece);
  std::uint64_t offset = 0;
  while (true) {
    const ssize_t count = ::pread(fd, buffer.get(), kReadPiece, static_cast<off_t>(offset));
    if (count < 0) {
      if (errno == EINTR) continue;
      return webshell::os_failure(errno);
    }
    if (count == 0) return offset;
    consume(buffer.get(), static_cast<std::size_t>(count));
    if (copy_fd >= 0) {
      const std::string_view piece(reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(count));
      if (auto written = write_all(copy_fd, piece); !written) return webshell::Failure{written.error()};
    }
    offset += static_cast<std::uint64_t>(count);
  }
}

// The default form: Ed25519 over the BLAKE2b-512 hash of the file.
webshell::Result<bool> verify_prehashed(int fd, int copy_fd, std::uint64_t size, const PublicKey& key,
                                        const MinisignSignature& signature) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  auto read = stream_file(fd, copy_fd, [&](const std::uint8_t* bytes, std::size_t count) {
    crypto_generichash_update(&state, bytes, count);
  });
  if (!read) return webshell::Failure{read.error()};
  if (read.value() != size) return webshell::Failure{"incomplete download"};
  std::uint8_t digest[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&state, digest, sizeof digest);
  return crypto_sign_verify_detached(signature.signature.data(), digest, sizeof digest, key.key.data()) == 0;
}

// The legacy form: Ed25519 over the file's bytes themselves. libsodium's one-call check needs
// the whole message in memory, so the same check is made from its group operations with the
// message hash streamed: accept when R == [S]B - [SHA-512(R || A || M)]A, with S below the
// group order and A a valid point, as crypto_sign_verify_detached does.
webshell::Result<bool> verify_whole_file(int fd, int copy_fd, std::uint64_t size, const PublicKey& key,
                                         const MinisignSignature& signature) {
  const std::uint8_t* r = signature.signature.data();
  const std::uint8_t* s = r + 32;
  const std::uint8_t* a = key.key.data();
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, r, 32);
  crypto_hash_sha512_update(&state, a, 32);
  auto read = stream_file(fd, copy_fd, [&](const std::uint8_t* bytes, std::size_t count) {
    crypto_hash_sha512_update(&state, bytes, count);
  });
  if (!read) return webshell::Failure{read.error()};
  if (read.value() != size) return webshell::Failure{"incomplete download"};
  std::uint8_t digest[crypto_hash_sha512_BYTES];
  crypto_hash_sha512_final(&state, digest);

  if (!is_canonical_scalar(s) || crypto_core_ed25519_is_valid_point(a) != 1) return false;
  std::uint8_t h[crypto_core_ed25519_SCALARBYTES];
  crypto_core_ed25519_scalar_reduce(h, digest);
  std::uint8_t s_b[32], h_a[32], expected_r[32];
  // Each fails on a zero scalar or an identity result, which no honest signature yields.
  if (crypto_scalarmult_ed25519_base_noclamp(s_b, s) != 0) return false;
  if (crypto_scalarmult_ed25519_noclamp(h_a, h, a) != 0) return false;
  if (crypto_core_ed25519_sub(expected_r, s_b, h_a) != 0) return false;
  // R of small order is refused by libsodium; the only such R this equation can give is the
  // identity, whose encoding is 1 followed by zeros.
  static constexpr std::uint8_t kIdentity[32] = {1};
  if (sodium_memcmp(expected_r, kIdentity, 32) == 0) return false;
  return sodium_memcmp(expected_r, r, 32) == 0;
}

}  // namespace

webshell::Status verify_signed_file(int fd, std::uint64_t size, const PublicKey& key,
                                    const MinisignSignature& signature, int copy_fd) {
  if (sodium_init() < 0) return webshell::Failure{kSignatureInvalid};

  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return webshell::Failure{kSignatureInvalid};
  }

  const webshell::Result<bool> verified = signature.content == SignedContent::prehashed
                                              ? verify_prehashed(fd, copy_fd, size, key, signature)
                                              : verify_whole_file(fd, copy_fd, size, key, signature);
  if (!verified) return webshell::Failure{verified.error()};
  if (!verified.value()) return webshell::Failure{kSignatureInvalid};
  return {};
}

}  // namespace korvi::update
