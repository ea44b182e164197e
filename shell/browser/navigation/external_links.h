// Everything the shell hands to other programs goes through here: web addresses for the
// default browser, mail, phone, messages and map links for their desktop handlers, and
// downloaded files and their folders. A launch that fails is told to the window.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "shell/browser/navigation/link_route.h"
#include "shell/core/ui_texts.h"

namespace webshell {

// What a launch was for, so that its failure is told in words that fit.
enum class LaunchKind {
  web_page,         // an address for the default browser
  desktop_link,     // mailto:, tel:, sms:, geo: for their handlers
  downloaded_file,  // a file:// address of a download, for its application
  folder,           // a file:// address of a folder, for the file manager
};

struct LaunchFailure {
  LaunchKind kind;
  bool no_handler;      // nothing is set up for it; otherwise the program could not be started
  std::string address;  // what was handed over
};

// What the window says about `failure`, one line per language. A web address is named whole
// (it goes on the clipboard too); of a desktop link only the scheme, the rest being the
// page's data; a file by its name, a folder by its path.
std::string launch_failure_notice(const LaunchFailure& failure, const UiTexts& texts);

// Called on the main thread when a launch failed; `near` is still alive.
using LaunchFailed = void (*)(GtkWidget* near, const LaunchFailure& failure);
void set_launch_failure_handler(LaunchFailed handler);

// Hands `uri` to the desktop's default handler for it through GIO (no command interpreter),
// without waiting. A failure reaches the handler above while `near` lives.
void launch_default_handler(const std::string& uri, LaunchKind kind, GtkWidget* near);

// For the shell's own controls (a menu item): the user's action behind it is spent, and
// `uri` goes to the default browser. Returns false, and starts nothing, for an address that
// opens_in_default_browser refuses.
bool open_in_default_browser(const std::string& uri, GtkWidget* near);

}  // namespace webshell
