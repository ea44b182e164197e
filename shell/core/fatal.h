// Fatal failures: the message, ": " and the description on standard error, then an
// immediate abort with no clean-up.
#pragma once

#include <string_view>

namespace webshell {

[[noreturn]] void fatal(std::string_view message, std::string_view description);

}  // namespace webshell
