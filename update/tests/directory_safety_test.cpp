// The update directory lives in a directory that other local users can write to; these tests
// plant what such a user could plant and check that no installer file is created, appended
// to or started through it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "update/tests/test_support.h"
#include "update/update_commands.h"

namespace korvi::update {
namespace {

using namespace testing;

using DirectorySafetyTest = UpdateTest;

TEST_F(DirectorySafetyTest, APrecreatedDirectoryIsUsedOnlyWhenNobodyElseMayWriteIt) {
  const struct {
    mode_t mode;
    bool accepted;
  } cases[] = {{0700, true}, {0755, true}, {0777, false}, {0770, false}, {0703, false}, {01777, false}};
  for (const auto& c : cases) {
    ::rmdir(update_dir().c_str());
    ASSERT_EQ(::mkdir(update_dir().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(update_dir().c_str(), c.mode), 0);

    auto path = korvi_update_begin(session_, "setup.exe", 0);
    if (c.accepted) {
      ASSERT_TRUE(path.ok()) << std::oct << c.mode << ": " << path.error();
      EXPECT_EQ(mode_of(update_dir()), static_cast<int>(c.mode)) << "an accepted directory is left as it is";
      ASSERT_EQ(::unlink(path.value().c_str()), 0);
      session_.slot.reset();
    } else {
      ASSERT_FALSE(path.ok()) << std::oct << c.mode;
      EXPECT_EQ(path.error(), "unsafe update directory");
      EXPECT_FALSE(exists(installer_path("setup.exe"))) << std::oct << c.mode;
      EXPECT_FALSE(record().has_value());
    }
  }
}

TEST_F(DirectorySafetyTest, ADirectoryOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a directory away needs root";
  ASSERT_EQ(::mkdir(update_dir().c_str(), 0755), 0);
  ASSERT_EQ(::chown(update_dir().c_str(), 65534, 65534), 0);
  auto path = korvi_update_begin(session_, "setup.exe", 0);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "unsafe update directory");
  EXPECT_FALSE(exists(installer_path("setup.exe")));
}

TEST_F(DirectorySafetyTest, ASymbolicLinkInPlaceOfTheDirectoryIsRefused) {
  ASSERT_EQ(::mkdir((scratch_ / "elsewhere").c_str(), 0700), 0);
  for (const std::string& target : {scratch_ / "elsewhere", scratch_ / "missing"}) {
    ::unlink(update_dir().c_str());
    ASSERT_EQ(::symlink(target.c_str(), update_dir().c_str()), 0);
    auto path = korvi_update_begin(session_, "setup.exe", 0);
    ASSERT_FALSE(path.ok()) << target;
    EXPECT_EQ(path.error(), "unsafe update directory");
  }
  EXPECT_FALSE(exists(scratch_ / "elsewhere/setup.exe"));
  EXPECT_FALSE(exists(scratch_ / "missing"));
  EXPECT_FALSE(record().has_value());
}

TEST_F(DirectorySafetyTest, OurOwnNewDirectoryLosesTheWriteBitsAPermissiveUmaskLeft) {
  ::umask(0);
  auto path = korvi_update_begin(session_, "setup.exe", 0);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(mode_of(update_dir()), 0755);
  EXPECT_EQ(mode_of(path.value()), 0600);  // the installer file is the operator's alone, whatever the umask
}

TEST_F(DirectorySafetyTest, AnInstallerNameThatIsALinkIsNeverFollowed) {
  write_file(scratch_ / "victim", "keep");
  ASSERT_EQ(::mkdir(update_dir().c_str(), 0700), 0);
  ASSERT_EQ(::symlink((scratch_ / "victim").c_str(), installer_path("setup.exe").c_str()), 0);

  auto path = korvi_update_begin(session_, "setup.exe", 0);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(scratch_ / "victim"), "keep");
  EXPECT_FALSE(record().has_value());
}

TEST_F(DirectorySafetyTest, ALinkPlantedAfterBeginIsNeitherAppendedToNorStarted) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.exe", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  write_file(scratch_ / "victim", "abc", 0755);
  ASSERT_EQ(::unlink(installer_path("setup.exe").c_str()), 0);
  ASSERT_EQ(::symlink((scratch_ / "victim").c_str(), installer_path("setup.exe").c_str()), 0);

  auto received = korvi_update_chunk(app_, session_, "REVG");
  ASSERT_FALSE(received.ok());
  EXPECT_EQ(received.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(record()->received, 3u);

  // The link's target has exactly the size received, yet it is not what was downloaded.
  auto started = korvi_update_install(app_, session_);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "incomplete download");
  EXPECT_EQ(read_file(scratch_ / "victim"), "abc");
  EXPECT_EQ(mode_of(scratch_ / "victim"), 0755);
  EXPECT_EQ(backend_->events().size(), 1u);
}

TEST_F(DirectorySafetyTest, ADirectoryOpenedUpAfterBeginIsNoLongerUsed) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.deb", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  ASSERT_EQ(::chmod(update_dir().c_str(), 0777), 0);

  auto received = korvi_update_chunk(app_, session_, "REVG");
  ASSERT_FALSE(received.ok());
  EXPECT_EQ(received.error(), "unsafe update directory");
  auto started = korvi_update_install(app_, session_);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "unsafe update directory");
  EXPECT_EQ(read_file(installer_path("setup.deb")), "ABC");
  EXPECT_EQ(record()->received, 3u);
}

TEST_F(DirectorySafetyTest, ADirectorySwappedForALinkAfterBeginIsNoLongerUsed) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.deb", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  ASSERT_EQ(std::rename(update_dir().c_str(), (scratch_ / "moved").c_str()), 0);
  ASSERT_EQ(::symlink((scratch_ / "moved").c_str(), update_dir().c_str()), 0);

  auto received = korvi_update_chunk(app_, session_, "REVG");
  ASSERT_FALSE(received.ok());
  EXPECT_EQ(received.error(), "unsafe update directory");
  auto started = korvi_update_install(app_, session_);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "unsafe update directory");
  EXPECT_EQ(read_file(scratch_ / "moved/setup.deb"), "ABC");
}

}  // namespace
}  // namespace korvi::update
