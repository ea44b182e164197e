// The one way an operating-system error number becomes a failure text:
// "{description} (os error {code})".
#pragma once

#include <string>

#include "shell/core/result.h"

namespace webshell {

std::string os_error_text(int code);
inline Failure os_failure(int code) { return Failure{os_error_text(code)}; }

}  // namespace webshell
