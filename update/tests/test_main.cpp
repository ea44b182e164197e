#include <gtest/gtest.h>

#include "update/file_size_signal.h"

int main(int argc, char** argv) {
  // As the application does at start-up: a write over the file-size limit must fail, not kill.
  korvi::update::ignore_file_size_signal();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
