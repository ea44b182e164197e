/*
 * Sorts a content type through lists in a fixed order: refused kinds first, then exact text types,
 * then a general check for executables, then documents. What matches no list is refused.
 */
#include "shell/browser/downloads/opens_as_document.h"

#include <gio/gio.h>

namespace webshell {

// The order matters: a type that falls under both a refused kind and a document kind is refused.
bool opens_as_document(const std::string& content_type) {
  const char* type = content_type.c_str();
  // Kinds that run when opened, even those the type database counts as documents or text.
  static const char* const kNever[] = {"application/x-executable",
                                       "application/x-sharedlib",
                                       "application/x-shellscript",
                                       "application/x-desktop",
                                       "application/x-msdownload",
                                       "application/x-ms-dos-executable",
                                       "application/x-msi",
                                       "application/vnd.debian.binary-package",
                                       "application/x-rpm",
                                       "application/javascript",
                                       "text/html",
                                       "image/svg+xml"};
  // g_content_type_is_a also matches subtypes, so kinds derived from a listed one are refused with
  // it.
  for (const char* never : kNever)
    if (g_content_type_is_a(type, never)) return false;
  // Plain text exactly: every script is a kind of text too.
  static const char* const kExactly[] = {"text/plain", "text/csv"};
  // Must come before the executable check, which counts plain text and its subtypes as possibly
  // executable. "text/x-python" is no exact match and is refused there.
  for (const char* document : kExactly)
    if (g_content_type_equals(type, document)) return true;
  // Also where a file whose type could not be read ends up.
  if (content_type.empty() || g_content_type_can_be_executable(type)) return false;
  static const char* const kDocuments[] = {"application/pdf",
                                           "image/png",
                                           "image/jpeg",
                                           "image/gif",
                                           "image/webp",
                                           "application/rtf",
                                           "application/msword",
                                           "application/vnd.ms-excel",
                                           "application/vnd.ms-powerpoint"};
  for (const char* document : kDocuments)
    if (g_content_type_is_a(type, document)) return true;
  // Office formats share a prefix per family: "application/vnd.oasis.opendocument.text" passes,
  // "application/zip" does not.
  return g_str_has_prefix(type, "application/vnd.openxmlformats-officedocument.") ||
         g_str_has_prefix(type, "application/vnd.oasis.opendocument.");
}

}  // namespace webshell
