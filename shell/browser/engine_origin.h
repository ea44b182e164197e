// The origin the engine gives a document at an address (a blob: address's is its creator's),
// as the engine writes it: the one spelling the rooms compare and remember origins in.
#pragma once

#include <string>

namespace webshell {

// Empty when the address has none or an opaque one.
std::string engine_origin_of(const char* uri);

}  // namespace webshell
