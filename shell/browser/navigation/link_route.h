// Where an address goes by its scheme, without a toolkit: the rule behind the link policy and
// the new-window policy.
#pragma once

#include <string_view>

namespace webshell {

enum class LinkRoute {
  view,     // http, https, the shell's asset scheme, about:, data:, blob:
  desktop,  // the allow-list: mailto:, tel:, sms:, geo:
  refused,  // everything else: file:, ssh:, ftp:, custom schemes, text that is no address
};

LinkRoute link_route(std::string_view uri);

// http and https addresses with a host; every other scheme stays refused.
bool opens_in_default_browser(std::string_view uri);

}  // namespace webshell
