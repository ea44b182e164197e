// The update directory lives in a directory that other local users can write to; these tests
// plant what such a user could plant and check that no installer file is created, appended
// to or started through it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "update/file_io.h"
#include "update/tests/test_support.h"
#include "update/update_commands.h"

namespace korvi::update {
namespace {

using namespace testing;

using DirectorySafetyTest = UpdateTest;

// The fallback directory these tests expect once the usual update directory is passed over: the
// scratch path, "korvi-update-" and the effective user id, so root gets "korvi-update-0". This
// only builds the string; nothing is created or looked up.
std::string private_dir(const ScratchDir& scratch) { return scratch / ("korvi-update-" + std::to_string(::geteuid())); }

// Each round gives the directory one mode, begins a download and reads from the answered path
// which directory was chosen. The write bits of group and others decide: 0755 passes, while 0703
// fails on its last digit alone. 01777 fails as well, because the sticky bit stops others from
// removing our entries but not from adding their own.
TEST_F(DirectorySafetyTest, APrecreatedDirectoryIsUsedOnlyWhenNobodyElseMayWriteIt) {
  const struct {
    mode_t mode;
    bool accepted;
  } cases[] = {{0700, true}, {0755, true}, {0777, false}, {0770, false}, {0703, false}, {01777, false}};
  for (const auto& c : cases) {
    ::rmdir(update_dir().c_str());
    ASSERT_EQ(::mkdir(update_dir().c_str(), 0700), 0);
    // mkdir filters its mode through the umask and chmod does not, so bits such as 0777 are
    // reached for certain only by this second call.
    ASSERT_EQ(::chmod(update_dir().c_str(), c.mode), 0);

    auto path = korvi_update_begin(session_, "setup.exe", 0);
    ASSERT_TRUE(path.ok()) << std::oct << c.mode << ": " << path.error();
    EXPECT_EQ(mode_of(update_dir()), static_cast<int>(c.mode)) << "the directory is left as it is";
    if (c.accepted) {
      EXPECT_EQ(path.value(), installer_path("setup.exe"));
    } else {
      // Others may have planted anything in it: the download goes to a directory of ours.
      EXPECT_EQ(path.value(), private_dir(scratch_) + "/setup.exe") << std::oct << c.mode;
      EXPECT_FALSE(exists(installer_path("setup.exe"))) << std::oct << c.mode;
      EXPECT_EQ(mode_of(private_dir(scratch_)), 0700);
    }
    EXPECT_EQ(record()->path, path.value());
    // In an accepted round the file lies in update_dir(), and the rmdir at the top of the loop
    // removes only an empty directory. With the file left behind, the next mkdir would fail
    // because the name still exists.
    ASSERT_EQ(::unlink(path.value().c_str()), 0);
    session_.download.reset();
  }
}

TEST_F(DirectorySafetyTest, ADirectoryOfAnotherUserIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "NOT RUN: giving a directory away to another user needs root";
  ASSERT_EQ(::mkdir(update_dir().c_str(), 0755), 0);
  // Mode 0755 passes in the test above, so the foreign owner is the one reason left for passing
  // this directory over.
  ASSERT_EQ(::chown(update_dir().c_str(), 65534, 65534), 0);
  auto path = korvi_update_begin(session_, "setup.exe", 0);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), private_dir(scratch_) + "/setup.exe");
  EXPECT_FALSE(exists(installer_path("setup.exe")));

  // When even the private name is taken, a fresh one nobody could guess.
  ASSERT_EQ(::unlink(path.value().c_str()), 0);
  // rmdir needs an empty directory, hence the unlink before it. The name is then taken again with
  // mode 0700, the mode our own private directory would have, so once more only the owner differs.
  ASSERT_EQ(::rmdir(private_dir(scratch_).c_str()), 0);
  ASSERT_EQ(::mkdir(private_dir(scratch_).c_str(), 0700), 0);
  ASSERT_EQ(::chown(private_dir(scratch_).c_str(), 65534, 65534), 0);
  auto fresh = korvi_update_begin(session_, "setup.exe", 0);
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  // The middle of this name cannot be known beforehand, so only its two ends are compared: for
  // root, "korvi-update-0-" at the front and "/setup.exe" at the back.
  EXPECT_TRUE(fresh.value().starts_with(private_dir(scratch_) + "-")) << fresh.value();
  EXPECT_TRUE(fresh.value().ends_with("/setup.exe")) << fresh.value();
  const std::string directory = fresh.value().substr(0, fresh.value().rfind('/'));
  EXPECT_EQ(mode_of(directory), 0700);
  struct stat status {};
  ASSERT_EQ(::stat(directory.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, ::geteuid());
}

// The first link leads to a directory of ours with mode 0700, which would pass the owner and mode
// rules if the link were followed; the refusal must come from the link itself. The second leads
// nowhere and shows that no directory is created through it.
TEST_F(DirectorySafetyTest, ASymbolicLinkInPlaceOfTheDirectoryIsPassedOver) {
  ASSERT_EQ(::mkdir((scratch_ / "elsewhere").c_str(), 0700), 0);
  for (const std::string& target : {scratch_ / "elsewhere", scratch_ / "missing"}) {
    ::unlink(update_dir().c_str());
    // In the second round the unlink above has removed the link and not the directory it led to,
    // so the check on "elsewhere" after the loop still looks into the real directory.
    ASSERT_EQ(::symlink(target.c_str(), update_dir().c_str()), 0);
    auto path = korvi_update_begin(session_, "setup.exe", 0);
    ASSERT_TRUE(path.ok()) << target << ": " << path.error();
    EXPECT_EQ(path.value(), private_dir(scratch_) + "/setup.exe");
  }
  EXPECT_FALSE(exists(scratch_ / "elsewhere/setup.exe"));
  EXPECT_FALSE(exists(scratch_ / "missing"));
}

TEST_F(DirectorySafetyTest, AFileInPlaceOfTheDirectoryIsPassedOver) {
  write_file(update_dir(), "not a directory");
  auto path = korvi_update_begin(session_, "setup.exe", 0);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), private_dir(scratch_) + "/setup.exe");
  // "QUJD" is Base64 for the three bytes "ABC", as "REVG" further down is for "DEF". The chunk
  // must land in the directory that begin fell back to, not in the one first tried.
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  EXPECT_EQ(read_file(path.value()), "ABC");
  EXPECT_EQ(read_file(update_dir()), "not a directory");
}

// With a umask of 0 the system masks nothing, so the 0755 and 0600 expected below must come from
// the update code and not from the environment of the test.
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
  // Error 40 is ELOOP on Linux, which open gives for a link as last path component under
  // O_NOFOLLOW. The directory itself is ours with 0700, so it is the file name that gets refused.
  EXPECT_EQ(path.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(scratch_ / "victim"), "keep");
  EXPECT_FALSE(record().has_value());
}

TEST_F(DirectorySafetyTest, ALinkPlantedAfterBeginIsNeitherAppendedToNorStarted) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.exe", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  // The target is made as inviting as possible: three bytes long, like the count received, and
  // executable. Neither a size check nor missing execute bits would stop an install that followed
  // the link.
  write_file(scratch_ / "victim", "abc", 0755);
  ASSERT_EQ(::unlink(installer_path("setup.exe").c_str()), 0);
  ASSERT_EQ(::symlink((scratch_ / "victim").c_str(), installer_path("setup.exe").c_str()), 0);

  auto received = korvi_update_chunk(app_, session_, "REVG");
  ASSERT_FALSE(received.ok());
  EXPECT_EQ(received.error(), "Too many levels of symbolic links (os error 40)");
  // The refused chunk carried three more bytes, yet the count stays at 3: it may rise only when
  // the bytes were written.
  EXPECT_EQ(record()->received, 3u);

  // The link's target has exactly the size received, yet it is not what was downloaded.
  auto started = korvi_update_install(app_, session_);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "incomplete download");
  EXPECT_EQ(read_file(scratch_ / "victim"), "abc");
  EXPECT_EQ(mode_of(scratch_ / "victim"), 0755);
  // The one event is the progress of the first chunk; neither the refused chunk nor the refused
  // install reports anything.
  EXPECT_EQ(backend_->events().size(), 1u);
}

TEST_F(DirectorySafetyTest, ADirectoryOpenedUpAfterBeginIsNoLongerUsed) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.deb", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  ASSERT_EQ(::chmod(update_dir().c_str(), 0777), 0);

  // The directory is checked again on later calls, not just by begin. Begin would move on to the
  // private directory, but a download under way has its file here, so chunk and install fail
  // instead and leave the three bytes as they are.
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
  // The link leads to the very same directory, with its owner, mode and file unchanged. Anything
  // that looked through the link would find all in order, so the refusal rests on the link alone.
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

namespace korvi::update {
namespace {

using namespace testing;

using InstallerFileSafetyTest = InstallerTest;

// A plain open of a FIFO waits for the other end, and nobody opens it here. A blocking open would
// therefore hang the test instead of failing an expectation.
TEST_F(InstallerFileSafetyTest, AFifoUnderTheInstallersNameNeverBlocksAndIsRefused) {
  ASSERT_EQ(::mkdir(update_dir().c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(installer_path("setup.deb").c_str(), 0600), 0);
  auto path = korvi_update_begin(session_, "setup.deb", 0);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "unsafe installer file");
  EXPECT_FALSE(record().has_value());

  // Planted after the chunks, in place of the file: install neither blocks nor starts it.
  install_fake_xdg_open();
  ASSERT_EQ(::unlink(installer_path("setup.deb").c_str()), 0);
  // A complete regular download comes first, so that the record counts three bytes when the FIFO
  // takes the file's place. Install then answers "incomplete download", whereas begin names the
  // file unsafe.
  download("other.deb", "ABC");
  ASSERT_EQ(::unlink(installer_path("other.deb").c_str()), 0);
  ASSERT_EQ(::mkfifo(installer_path("other.deb").c_str(), 0600), 0);
  auto started = korvi_update_install(app_, session_);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "incomplete download");
  EXPECT_FALSE(exists(log_path()));
}

TEST_F(InstallerFileSafetyTest, AFileOthersCouldWriteOrThatHasASecondNameIsNotStarted) {
  install_fake_xdg_open();
  const struct {
    const char* what;
    // Lambdas without captures convert to plain function pointers, which is why the paths come in
    // as parameters.
    void (*tamper)(const std::string& path, const std::string& scratch);
  } cases[] = {
      {"group write bit", [](const std::string& path, const std::string&) { ::chmod(path.c_str(), 0620); }},
      {"other write bit", [](const std::string& path, const std::string&) { ::chmod(path.c_str(), 0602); }},
      {"a second hard link",
       [](const std::string& path, const std::string& scratch) {
         ::unlink((scratch + "/second-name").c_str());
         // The link raises the file's link count from 1 to 2 and leaves its bytes and mode alone,
         // so neither the size nor the permission bits could give it away.
         EXPECT_EQ(::link(path.c_str(), (scratch + "/second-name").c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    // The same name is downloaded in each round, so the second and third rounds begin over a file
    // left with mode 0620 or 0602. Begin has to cope with it, or install would never get as far as
    // the expected answer.
    const std::string path = download("pkg.deb", "package");
    c.tamper(path, scratch_.path());
    auto answer = korvi_update_install(app_, session_);
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error(), "unsafe installer file") << c.what;
  }
  EXPECT_FALSE(exists(log_path()));
  EXPECT_EQ(backend_->exit_count(), 0u);
}

TEST_F(InstallerFileSafetyTest, ALooseFileLeftFromBeforeIsReplacedNotReused) {
  ASSERT_EQ(::mkdir(update_dir().c_str(), 0700), 0);
  write_file(installer_path("setup.deb"), "old", 0666);
  // Permissions are checked when a file is opened, so tightening the mode later would not cut off
  // this descriptor. Only a new file under the same name does, as the descriptor stays with the
  // old one.
  UniqueFd held(::open(installer_path("setup.deb").c_str(), O_WRONLY | O_CLOEXEC));  // as another writer would
  ASSERT_TRUE(held);
  auto path = korvi_update_begin(session_, "setup.deb", 0);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(mode_of(path.value()), 0600);
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  // The descriptor still stands at offset 0. Had the old file been reused, these four bytes would
  // have covered "ABC" and the file would read "evil".
  ASSERT_EQ(::write(held.get(), "evil", 4), 4);  // lands in the old file, not in the download
  held.reset();
  EXPECT_EQ(read_file(path.value()), "ABC");
}

// The parent follows another rule than the update directory: here 01777 is accepted, since the
// sticky bit keeps others from renaming or removing our directory. Without that bit, write
// permission for group or others is enough to refuse, as 0770 and 0757 show.
TEST_F(InstallerFileSafetyTest, ATemporaryDirectoryOthersMayWriteNeedsTheStickyBit) {
  const std::string shared = scratch_ / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ScopedEnv tmpdir("TMPDIR", shared);
  const struct {
    mode_t mode;
    const char* failure;  // null: accepted
  } cases[] = {{0777, "unsafe temporary directory"}, {0770, "unsafe temporary directory"},
               {0757, "unsafe temporary directory"}, {01777, nullptr}, {0755, nullptr}, {0700, nullptr}};
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
    auto path = korvi_update_begin(session_, "setup.deb", 0);
    if (c.failure) {
      ASSERT_FALSE(path.ok()) << std::oct << c.mode;
      EXPECT_EQ(path.error(), c.failure) << std::oct << c.mode;
    } else {
      EXPECT_TRUE(path.ok()) << std::oct << c.mode << ": " << path.error();
    }
  }
  // Opened up after the download began: the install is refused as well.
  install_fake_xdg_open();
  // This continues the download begun in the last round of the loop, so the last case in the table
  // has to be an accepted one.
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  auto started = korvi_update_install(app_, session_);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "unsafe temporary directory");
  EXPECT_FALSE(exists(log_path()));
}

// Another local user attacks the download as it was seen to be attacked: rewriting the
// installer between the last chunk and the install under umask 000, and swapping the
// update directory in a shared temporary directory. Runs as root, with a user made for it.
class SecondUserTest : public InstallerTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "NOT RUN: attacking as a second local user needs root to create one";
    const std::string ids = scratch_ / "ids";
    if (!run_program({KORVI_SECOND_USER_SCRIPT, ids})) {
      GTEST_SKIP() << "NOT RUN: no second local user could be created (" KORVI_SECOND_USER_SCRIPT ")";
    }
    // The script leaves the new user's uid and gid in the file, in this order and parted by white
    // space.
    std::istringstream(read_file(ids)) >> uid_ >> gid_;
    // The other user must be able to walk into the scratch directory. Otherwise the attempts below
    // would fail for lack of access to the path and say nothing about the file or the update
    // directory.
    ASSERT_EQ(::chmod(scratch_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(bin_dir().c_str(), 0755), 0);
  }

  // Whether `script` (run by sh) succeeds as the other user.
  bool as_other_user(const std::string& script) const {
    // Clearing the groups matters: root's supplementary groups would otherwise stay and could lend
    // the script rights the other user lacks. A setpriv that fails looks just like a refused
    // script, so the tests also run one command that must succeed.
    return run_program({"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                        "--clear-groups", "--", "/bin/sh", "-c", script});
  }

  unsigned uid_ = 0, gid_ = 0;
};

TEST_F(SecondUserTest, CannotRewriteTheInstallerEvenUnderUmask000) {
  ::umask(0);
  install_fake_xdg_open();
  const std::string path = download("pkg.deb", "the vendor's package");
  EXPECT_FALSE(as_other_user("printf evil > '" + path + "'"));
  EXPECT_FALSE(as_other_user("printf evil >> '" + path + "'"));
  // The first two attempts depend on the mode of the file. This one depends on the directory,
  // because removing a file takes write permission there and not on the file.
  EXPECT_FALSE(as_other_user("rm -f '" + path + "' && printf evil > '" + path + "'"));
  EXPECT_TRUE(as_other_user("test -d '" + scratch_.path() + "'")) << "the other user can reach the directory";
  auto answer = korvi_update_install(app_, session_);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(read_file(path), "the vendor's package");
  EXPECT_TRUE(wait_for_lines(log_path(), 1).has_value());
}

TEST_F(SecondUserTest, CannotSwapTheUpdateDirectoryInASharedTemporaryDirectory) {
  const std::string shared = scratch_ / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ScopedEnv tmpdir("TMPDIR", shared);
  install_fake_xdg_open();

  // Without the sticky bit the other user could rename our directory away: refused at once.
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  auto refused = korvi_update_begin(session_, "pkg.deb", 0);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "unsafe temporary directory");

  // With it (as /tmp has), the other user can neither move nor replace it.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string path = download("pkg.deb", "the vendor's package");
  const std::string directory = shared + "/korvi-update";
  // The other user may write to the shared directory, so it is the sticky bit that stops the
  // rename. The mkdir after it fails on the permissions of the update directory itself.
  EXPECT_FALSE(as_other_user("mv '" + directory + "' '" + shared + "/moved'"));
  EXPECT_FALSE(as_other_user("mkdir -p '" + directory + "/x'"));
  EXPECT_TRUE(as_other_user("mkdir '" + shared + "/theirs'")) << "the other user can write the shared directory";
  auto answer = korvi_update_install(app_, session_);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(wait_for_lines(log_path(), 1), "1 [" + path + "] out=/dev/null err=/dev/null\n");
}

// One `mkdir` by another user in a shared temporary directory used to stop every update of
// everyone else: now the download goes to a private directory and the installer starts.
TEST_F(SecondUserTest, AnUpdateDirectoryTakenByAnotherUserDoesNotBlockTheUpdate) {
  // The first round has the other user take the usual name. That directory stays, so in the second
  // round both the usual and the private name are taken and a third one has to be found.
  const std::string shared = scratch_ / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ScopedEnv tmpdir("TMPDIR", shared);
  install_fake_xdg_open();
  const std::string own = "korvi-update-" + std::to_string(::geteuid());
  for (const char* taken : {"korvi-update", "korvi-update-<uid>"}) {
    SCOPED_TRACE(taken);
    const std::string name = std::string(taken) == "korvi-update" ? "korvi-update" : own;
    std::filesystem::remove_all(shared + "/" + own);  // ours, from the round before
    ASSERT_TRUE(as_other_user("mkdir -m 777 '" + shared + "/" + name + "'"));
    start_afresh();
    ::unlink(log_path().c_str());

    const std::string path = download("pkg.deb", "the vendor's package");
    ASSERT_FALSE(path.empty());
    const std::string directory = path.substr(0, path.rfind('/'));
    EXPECT_NE(directory, shared + "/korvi-update");
    // The prefix fits both outcomes: for root, "korvi-update-0" in the first round and
    // "korvi-update-0-" with something added in the second.
    EXPECT_TRUE(directory.starts_with(shared + "/" + own)) << directory;
    struct stat status {};
    ASSERT_EQ(::stat(directory.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(read_file(path), "the vendor's package");
    // Nothing was written into the other user's directories.
    EXPECT_TRUE(as_other_user("test -z \"$(ls -A '" + shared + "/korvi-update')\""));
    // Mode 0700 gives others no search permission, so the path cannot be resolved for them
    // although the file is there, as the read just before shows.
    EXPECT_FALSE(as_other_user("test -e '" + path + "'")) << "the other user cannot even see the file";

    auto answer = korvi_update_install(app_, session_);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), path);
    // The log was removed at the start of the round, so the single line belongs to this round's
    // installer.
    EXPECT_EQ(wait_for_lines(log_path(), 1), "1 [" + path + "] out=/dev/null err=/dev/null\n");
  }
}

}  // namespace
}  // namespace korvi::update
