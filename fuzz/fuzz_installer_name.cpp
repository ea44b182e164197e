// installer_name on arbitrary file names: whatever the page sends, the result is a plain
// file name for the update directory, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "update/installer_name.h"

namespace {

// Aborting turns a broken rule into a crash, which the fuzzer reports together with the input.
// Unlike assert, this also works in a build with NDEBUG.
void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool is_name_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// The rule written out step by step: last component, filter, trim the dots, measure.
std::optional<std::string> reference_name(std::string_view filename) {
  std::string component;
  for (const char c : filename) {
    // Either separator starts the component afresh, so only the text after the last one is left:
    // "a/b\c.deb" gives "c.deb", and a name ending in a separator gives nothing.
    if (c == '/' || c == '\\')
      component.clear();
    else
      component.push_back(c);
  }
  // Filtering has to come before trimming, because a dropped byte can expose a dot: " .x" becomes
  // ".x" and then "x". Trimmed first, it would keep its leading dot.
  std::string kept;
  for (const char c : component)
    if (is_name_byte(static_cast<unsigned char>(c))) kept.push_back(c);
  while (!kept.empty() && kept.front() == '.') kept.erase(kept.begin());
  while (!kept.empty() && kept.back() == '.') kept.pop_back();
  // The length is that of the filtered name, so a longer input still passes if enough of its bytes
  // were dropped.
  if (kept.empty() || kept.size() > korvi::update::kMaxInstallerNameBytes) return std::nullopt;
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view filename(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> name = korvi::update::installer_name(filename);

  check(name == reference_name(filename), "same result as the step-by-step rule");
  // Refusal is a valid outcome; the checks below dereference the name.
  if (!name) return 0;

  check(!name->empty() && name->size() <= korvi::update::kMaxInstallerNameBytes, "1 to 128 bytes");
  for (const char c : *name) check(is_name_byte(static_cast<unsigned char>(c)), "only [A-Za-z0-9._-]");
  check(name->front() != '.' && name->back() != '.', "no leading or trailing dot");
  check(name->find('/') == std::string::npos && name->find('\\') == std::string::npos, "no separator");
  check(*name != "." && *name != "..", "never a directory entry of its own");
  check(korvi::update::installer_name(*name) == name, "a derived name derives to itself");
  return 0;
}
