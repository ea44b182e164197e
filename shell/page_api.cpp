/*
 * Turns an embedded byte array and its separate length into one string, built on first call and
 * shared afterwards.
 */
#include <cstddef>
#include <string>

#include "shell/context.h"

extern "C" const unsigned char webshell_page_api_js[];
extern "C" const std::size_t webshell_page_api_js_size;

namespace webshell {

const std::string& page_api_script() {
  static const std::string script(reinterpret_cast<const char*>(webshell_page_api_js), webshell_page_api_js_size);
  return script;
}

}  // namespace webshell
