#include <gtest/gtest.h>
#include <stdlib.h>

#include "update/file_size_signal.h"
#include "update/tests/test_support.h"

int main(int argc, char** argv) {
  // As the application does at start-up: a write over the file-size limit must fail, not kill.
  korvi::update::ignore_file_size_signal();
  // A desktop with a package installer for Debian packages, and nothing of the machine's
  // own: GIO reads these once per process, so tests of other desktops use a helper program.
  const korvi::update::testing::ScratchDir desktop;
  for (const auto& [name, value] :
       korvi::update::testing::write_desktop(desktop.path(), korvi::update::testing::DesktopHandler::package_installer)) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
