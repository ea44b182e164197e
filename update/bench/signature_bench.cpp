// Figures for signed installs: verification throughput and peak resident memory over a
// large installer in both of minisign's forms, and the time from the install call to its
// answer for installers of 1 MiB, 100 MiB and 1 GiB, and how the main loop runs on while the
// largest is checked in a worker. Prints, asserts nothing. A .deb is installed: PATH and the
// XDG variables must name an xdg-open and a desktop with a package installer.
// Usage: signature_bench [largest size in MiB, default 1024]
#include <fcntl.h>
#include <glib.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "update/signature_check.h"
#include "update/update_commands.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMiB = std::size_t{1024} * 1024;

class DiscardingBackend : public webshell::AppBackend {
 public:
  void emit(std::string_view, std::string) override {}
  void request_exit(int) override {}
  webshell::StateStore& state() override { return store_; }

 private:
  webshell::StateStore store_;
};

long peak_resident_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void write_random_file(const std::string& path, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::mt19937_64 engine(7);
  std::vector<std::uint64_t> block(kMiB / 8);
  for (std::size_t written = 0; written < size;) {
    for (auto& word : block) word = engine();
    const std::size_t count = std::min(size - written, kMiB);
    if (::write(fd, block.data(), count) != static_cast<ssize_t>(count)) std::perror("write");
    written += count;
  }
  ::close(fd);
}

// A signature as minisign writes it, made here with libsodium over the file at `path`.
struct Vendor {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES]{};
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES]{};
  korvi::update::KeyId key_id{1, 2, 3, 4, 5, 6, 7, 8};

  Vendor() { crypto_sign_keypair(public_key, secret_key); }

  korvi::update::UpdateSigner signer() const {
    korvi::update::PublicKey key;
    key.key_id = key_id;
    std::copy(public_key, public_key + 32, key.key.begin());
    return {key, "1.0.0"};
  }

  std::string sign_prehashed(const std::string& path) const {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 64);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> buffer(kMiB);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    unsigned char digest[64];
    crypto_generichash_final(&state, digest, sizeof digest);
    unsigned char line[74] = {'E', 'D'};
    std::copy(key_id.begin(), key_id.end(), line + 2);
    crypto_sign_detached(line + 10, nullptr, digest, sizeof digest, secret_key);
    const std::string comment = "version:1.0.1";
    std::string global_input(reinterpret_cast<char*>(line + 10), 64);
    global_input += comment;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), secret_key);
    return "untrusted comment: bench\n" + base64(line, sizeof line) + "\ntrusted comment: " + comment + "\n" +
           base64(global, sizeof global) + "\n";
  }

  static std::string base64(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating NUL
    return text;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t largest_mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  if (sodium_init() < 0) return 1;
  char pattern[] = "/tmp/korvi-signature-bench-XXXXXX";
  const std::string work = ::mkdtemp(pattern);
  ::setenv("TMPDIR", work.c_str(), 1);
  // The installer is a package: a stand-in opener that does nothing takes it.
  const std::string bin = work + "/bin";
  ::mkdir(bin.c_str(), 0755);
  std::filesystem::create_symlink("/bin/true", bin + "/xdg-open");
  ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);

  const Vendor vendor;
  const korvi::update::UpdateSigner signer = vendor.signer();
  std::printf("signed installs (file in the page cache; each figure one run)\n");

  // Verification alone, both forms, over the largest size.
  {
    const std::size_t size = largest_mib * kMiB;
    const std::string path = work + "/verify.bin";
    write_random_file(path, size);
    const std::string text = vendor.sign_prehashed(path);
    auto parsed = korvi::update::parse_signature(text);
    for (const bool legacy : {false, true}) {
      korvi::update::MinisignSignature signature = *parsed;
      if (legacy) signature.content = korvi::update::SignedContent::whole_file;  // checked in full, then refused
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const long before = peak_resident_kib();
      const auto start = Clock::now();
      const auto verdict = korvi::update::verify_signed_file(fd, size, signer.key, signature);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      ::close(fd);
      std::printf("  verify %-22s %6zu MiB: %7.1f MB/s, peak RSS %ld KiB before, %ld KiB after (%s)\n",
                  legacy ? "legacy (whole file)" : "pre-hashed (default)", largest_mib,
                  static_cast<double>(size) / 1e6 / seconds, before, peak_resident_kib(),
                  verdict ? "valid" : verdict.error().c_str());
    }
    std::filesystem::remove(path);
  }

  // The whole install call, from call to answer.
  for (const std::size_t mib : {std::size_t{1}, std::size_t{100}, largest_mib}) {
    if (mib > largest_mib) continue;
    auto backend = std::make_shared<DiscardingBackend>();
    const webshell::AppHandle app(backend);
    korvi::update::UpdateSession session;
    auto path = korvi::update::korvi_update_begin(session, "bench.deb", 0);
    if (!path) return 1;
    write_random_file(path.value(), mib * kMiB);
    session.download->received = mib * kMiB;
    const std::string signature = vendor.sign_prehashed(path.value());
    const auto start = Clock::now();
    auto answer = korvi::update::korvi_update_install_signed_by(app, session, signature, signer);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("  install call to answer, %5zu MiB: %8.1f ms (%s), peak RSS %ld KiB\n", mib, ms,
                answer ? "started" : answer.error().c_str(), peak_resident_kib());
    std::filesystem::remove(path.value());
  }

  // The window's way: the check in a worker. The longest the main context went without
  // running a 1 ms timer while the largest installer was checked and started.
  {
    auto backend = std::make_shared<DiscardingBackend>();
    const webshell::AppHandle app(backend);
    korvi::update::UpdateSession session;
    auto path = korvi::update::korvi_update_begin(session, "bench.deb", 0);
    if (!path) return 1;
    write_random_file(path.value(), largest_mib * kMiB);
    session.download->received = largest_mib * kMiB;
    const std::string signature = vendor.sign_prehashed(path.value());
    struct Ticks {
      Clock::time_point last = Clock::now();
      Clock::duration longest{};
      std::size_t count = 0;
    } ticks;
    const guint timer = g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
          auto* t = static_cast<Ticks*>(data);
          const auto now = Clock::now();
          t->longest = std::max(t->longest, now - t->last);
          t->last = now;
          ++t->count;
          return G_SOURCE_CONTINUE;
        },
        &ticks);
    std::optional<std::string> outcome;
    const auto start = Clock::now();
    korvi::update::korvi_update_install_signed_by_async(
        app, session, signature, signer,
        [&outcome](const webshell::Result<std::string>& answer) { outcome = answer ? "started" : answer.error(); });
    while (!outcome) g_main_context_iteration(nullptr, TRUE);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    g_source_remove(timer);
    std::printf("  asynchronous install, %5zu MiB: answer after %8.1f ms (%s); main loop ran %zu 1 ms timers "
                "meanwhile, longest gap %.1f ms\n",
                largest_mib, ms, outcome->c_str(), ticks.count,
                std::chrono::duration<double, std::milli>(ticks.longest).count());
    std::filesystem::remove(path.value());
  }
  std::filesystem::remove_all(work);
  return 0;
}
