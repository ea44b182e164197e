/*
 * Decodes a binary gettext catalog into a hash map and answers lookups from it. load() reads the
 * file and hands its bytes to parse(), which detects the byte order from the magic number and then
 * reads both string tables through a bounds-checked Reader. The map owns copies of the strings, so
 * the input bytes may go once parse() returns.
 */
#include "shell/core/message_catalog.h"

#include <glib.h>

#include <cstdint>

namespace webshell {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
constexpr std::size_t kHeaderSize = 28;
// gettext joins a message's context and its msgid with this byte.
constexpr char kContextSeparator = '\x04';

class Reader {
 public:
  Reader(std::string_view bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

  bool word(std::size_t at, std::uint32_t& out) const {
    // The size test comes first because size() - 4 would wrap on a shorter view; subtracting also
    // avoids overflow in at + 4.
    if (bytes_.size() < 4 || at > bytes_.size() - 4) return false;
    std::uint32_t value = 0;
    // Builds the value lowest byte first on any host, so a big-endian file yields the swapped
    // magic and needs each word swapped.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(bytes_[at + i])) << (8 * i);
    out = swapped_ ? GUINT32_SWAP_LE_BE(value) : value;
    return true;
  }
  // The string described by the table entry at `at`: its length, then its offset.
  bool string(std::size_t at, std::string_view& out) const {
    std::uint32_t length = 0, offset = 0;
    if (!word(at, length) || !word(at + 4, offset)) return false;
    if (offset > bytes_.size() || bytes_.size() - offset < std::size_t(length)) return false;
    out = bytes_.substr(offset, length);
    return true;
  }

 private:
  std::string_view bytes_;
  bool swapped_;
};

}  // namespace

Result<MessageCatalog> MessageCatalog::parse(std::string_view bytes) {
  if (bytes.size() < kHeaderSize) return Failure{"catalog too short"};
  std::uint32_t magic = 0;
  Reader(bytes, false).word(0, magic);
  if (magic != kMagic && magic != kSwappedMagic) return Failure{"not a gettext catalog"};
  const Reader reader(bytes, magic == kSwappedMagic);
  std::uint32_t revision = 0, count = 0, originals = 0, translations = 0;
  // These reads cannot fail: the header size checked above covers them.
  reader.word(4, revision);
  reader.word(8, count);
  reader.word(12, originals);
  reader.word(16, translations);
  // The upper half is the major revision: 0 and 1 pass, whatever the minor one is.
  if ((revision >> 16) > 1) return Failure{"unknown catalog revision"};
  MessageCatalog catalog;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view original, translation;
    if (!reader.string(std::size_t(originals) + 8 * std::size_t(i), original) ||
        !reader.string(std::size_t(translations) + 8 * std::size_t(i), translation))
      return Failure{"catalog entry " + std::to_string(i) + " lies outside the file"};
    // A plural entry holds "msgid\0msgid_plural" and its forms separated by NUL bytes.
    original = original.substr(0, original.find('\0'));
    translation = translation.substr(0, translation.find('\0'));
    // Untranslated entries are skipped too, so find() returns null for them.
    if (original.empty() || translation.empty()) continue;  // the header
    // A context stays part of the key, as find() builds it; of duplicate keys the first wins.
    catalog.messages_.emplace(original, translation);
  }
  return catalog;
}

Result<MessageCatalog> MessageCatalog::load(const std::string& path) {
  g_autofree gchar* contents = nullptr;
  gsize size = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &size, &error)) return Failure{error->message};
  return parse(std::string_view(contents, size));
}

const std::string* MessageCatalog::find(std::string_view msgid, std::string_view context) const {
  std::string key;
  if (!context.empty()) {
    key.append(context);
    key += kContextSeparator;
  }
  key.append(msgid);
  auto it = messages_.find(key);
  return it == messages_.end() ? nullptr : &it->second;
}

}  // namespace webshell
