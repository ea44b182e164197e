#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/core/spawn.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Spawn : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/spawn-test.XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(Spawn, PassesEachArgumentAsItIsWithoutAShell) {
  const std::string out = dir_ + "/args";
  auto pid = webshell::spawn_process(
      {"/bin/sh", {"-c", "for a in \"$@\"; do echo \"[$a]\"; done > " + out, "sh", "$HOME", "a b", "-x", ""}, false});
  ASSERT_TRUE(pid.ok()) << pid.error();
  auto status = webshell::wait_process(pid.value());
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(WIFEXITED(status.value()) && WEXITSTATUS(status.value()) == 0);
  EXPECT_EQ(read_file(out), "[$HOME]\n[a b]\n[-x]\n[]\n");
}

TEST_F(Spawn, ChildrenGetNoStrayDescriptors) {
  const int leaked = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  const std::string out = dir_ + "/fds";
  auto pid = webshell::spawn_process({"/bin/sh", {"-c", "ls /proc/self/fd > " + out}, false});
  const bool waited = pid.ok() && webshell::wait_process(pid.value()).ok();
  // Closed before any assertion can return, so that a failure leaks nothing into later tests.
  if (leaked >= 0) close(leaked);
  ASSERT_GE(leaked, 3);
  ASSERT_TRUE(pid.ok()) << pid.error();
  ASSERT_TRUE(waited);
  // 0, 1, 2 and the descriptor ls itself opens for the listing.
  std::istringstream listing(read_file(out));
  std::string fd;
  int count = 0;
  while (listing >> fd) {
    EXPECT_NE(fd, std::to_string(leaked));
    ++count;
  }
  EXPECT_LE(count, 4);
}

TEST_F(Spawn, StartFailuresAreOsErrorTexts) {
  auto missing = webshell::spawn_process({"no-such-program-korvi", {}, true});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  const std::string script = dir_ + "/not-executable";
  std::ofstream(script) << "#!/bin/sh\n";
  auto denied = webshell::spawn_process({script, {}, false});
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "Permission denied (os error 13)");

  auto nul = webshell::spawn_process({"/bin/true", {std::string("a\0b", 3)}, false});
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error(), "nul byte found in provided data");
}

}  // namespace
