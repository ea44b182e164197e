// How the toolkit starts, chosen for the machine it runs on, like the engine's settings.
#pragma once

namespace webshell {

// Holds the toolkit settings for as long as it lives; GDK reads them as it parses its
// options inside its lifetime, and none of the settings reaches the programs the shell starts
// later.
class ToolkitStartSettings {
 public:
  ToolkitStartSettings();
  ~ToolkitStartSettings();
  ToolkitStartSettings(const ToolkitStartSettings&) = delete;
  ToolkitStartSettings& operator=(const ToolkitStartSettings&) = delete;

 private:
  bool gl_left_out_ = false;
};

}  // namespace webshell
