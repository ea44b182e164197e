// korvi_update_begin and korvi_update_chunk on real files under a scratch TMPDIR.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "update/tests/test_support.h"
#include "update/update_commands.h"

namespace korvi::update {
namespace {

using namespace testing;

using DownloadTest = UpdateTest;

TEST_F(DownloadTest, BeginCreatesAnEmptyInstallerFileAndAnswersItsPath) {
  // Counted before and after begin, so a descriptor left open would show as a difference.
  const std::size_t descriptors = open_descriptor_count();
  // Everything up to the last backslash is cut off, then the blanks and parentheses go, while the
  // case stays: "Panel Setup (2).EXE" becomes "PanelSetup2.EXE".
  auto path = korvi_update_begin(session_, "C:\\Users\\me\\Downloads\\Panel Setup (2).EXE", 0);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), installer_path("PanelSetup2.EXE"));
  EXPECT_EQ(size_of(path.value()), 0u);
  EXPECT_EQ(mode_of(path.value()), 0600);  // only the operator may read or change the installer
  EXPECT_EQ(mode_of(update_dir()), 0755);
  EXPECT_EQ(open_descriptor_count(), descriptors);

  const auto download = record();
  ASSERT_TRUE(download.has_value());
  EXPECT_EQ(download->path, path.value());
  EXPECT_EQ(download->total, 0u);
  EXPECT_EQ(download->received, 0u);
}

TEST_F(DownloadTest, BeginCreatesMissingParentsOfTheTemporaryDirectory) {
  ScopedEnv nested("TMPDIR", scratch_ / "a/b/c");
  // Only the part after the last slash counts, so the "../" steps cannot lead out of the update
  // directory. Dots, digits and the underscore in the name are kept.
  auto path = korvi_update_begin(session_, "../../x/app_1.2.AppImage", 10);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), scratch_ / "a/b/c/korvi-update/app_1.2.AppImage");
  EXPECT_TRUE(exists(path.value()));
}

// An empty last component, as in "downloads/", is a bad name, and so are 125 letters plus ".msi",
// 129 characters in all. The last ending decides the kind, so "setup.exe.zip" counts as a zip. The
// directory must still be missing at the end, which shows that names are judged before anything is
// created.
TEST_F(DownloadTest, BeginRefusesBadNamesAndKindsBeforeTouchingAnything) {
  const struct {
    std::string filename;
    const char* failure;
  } cases[] = {
      {"", "bad installer name"},
      {"/", "bad installer name"},
      {"downloads/", "bad installer name"},
      {"...", "bad installer name"},
      {std::string(125, 'a') + ".msi", "bad installer name"},
      {"\xC3\xBC.exe", "unsupported installer kind"},
      {"setup.zip", "unsupported installer kind"},
      {"setup.exe.zip", "unsupported installer kind"},
  };
  for (const auto& c : cases) {
    auto path = korvi_update_begin(session_, c.filename, 5);
    ASSERT_FALSE(path.ok()) << c.filename;
    EXPECT_EQ(path.error(), c.failure) << c.filename;
  }
  EXPECT_FALSE(record().has_value());
  EXPECT_FALSE(exists(update_dir()));
}

TEST_F(DownloadTest, BeginAnswersTheOsErrorWhenTheDirectoryCannotBeCreated) {
  write_file(scratch_ / "plain-file", "x");
  // Here the temporary directory itself is a plain file, so there is no place for a private
  // directory either and begin fails. A plain file under the update directory's name, in contrast,
  // is merely passed over.
  ScopedEnv into_file("TMPDIR", scratch_ / "plain-file");
  auto path = korvi_update_begin(session_, "setup.exe", 0);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "File exists (os error 17)");
  EXPECT_FALSE(record().has_value());
}

TEST_F(DownloadTest, BeginAnswersTheOsErrorWhenTheFileCannotBeCreated) {
  // This first begin creates the directory that the mkdir below needs, and leaves a record that
  // the failing begin could wrongly overwrite.
  ASSERT_TRUE(korvi_update_begin(session_, "first.deb", 0).ok());
  ASSERT_EQ(::mkdir(installer_path("setup.exe").c_str(), 0755), 0);
  auto path = korvi_update_begin(session_, "setup.exe", 0);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "Is a directory (os error 21)");
  EXPECT_EQ(record()->path, installer_path("first.deb"));  // the earlier record survives
}

TEST_F(DownloadTest, PathBytesThatAreNoUtf8AreAnsweredWithReplacements) {
  ScopedEnv odd("TMPDIR", scratch_ / "caf\xE9");
  auto path = korvi_update_begin(session_, "setup.exe", 0);
  ASSERT_TRUE(path.ok()) << path.error();
  // The byte E9 alone is not valid UTF-8, so the answer carries the replacement character EF BF BD
  // instead. The record keeps the raw byte, because the replaced path would name a different file.
  EXPECT_EQ(path.value(), scratch_ / "caf\xEF\xBF\xBD/korvi-update/setup.exe");
  EXPECT_EQ(record()->path, scratch_ / "caf\xE9/korvi-update/setup.exe");
  EXPECT_TRUE(exists(scratch_ / "caf\xE9/korvi-update/setup.exe"));
}

TEST_F(DownloadTest, ChunksAppendCountAndReportProgress) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.deb", 6).ok());
  const std::size_t descriptors = open_descriptor_count();

  auto first = korvi_update_chunk(app_, session_, "QUJD");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), 3u);
  // The blank and the line break are skipped, which leaves "REVG", the bytes "DEF". The count goes
  // from 3 to 6, or from 50 to 100 percent.
  auto second = korvi_update_chunk(app_, session_, "RE VG\r\n");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value(), 6u);

  EXPECT_EQ(read_file(installer_path("setup.deb")), "ABCDEF");
  EXPECT_EQ(open_descriptor_count(), descriptors);  // not kept open between chunks
  const auto events = backend_->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "korvi://update-progress");
  EXPECT_EQ(events[0].payload, R"({"received":3,"total":6,"percent":50})");
  EXPECT_EQ(events[1].name, "korvi://update-progress");
  EXPECT_EQ(events[1].payload, R"({"received":6,"total":6,"percent":100})");
}

TEST_F(DownloadTest, AChunkWithoutWholeBytesStillReportsTheUnchangedCount) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.deb", 8).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  // None of these yields a byte: a lone "Q" holds only six bits, and a leading "=" ends the data
  // before "QUJD" is reached. Each call still succeeds and sends an event, which makes five with
  // the first chunk.
  for (const char* data : {"", "Q", " \r\n", "=QUJD"}) {
    auto received = korvi_update_chunk(app_, session_, data);
    ASSERT_TRUE(received.ok()) << data;
    EXPECT_EQ(received.value(), 3u) << data;
  }
  EXPECT_EQ(read_file(installer_path("setup.deb")), "ABC");
  const auto events = backend_->events();
  ASSERT_EQ(events.size(), 5u);
  // 3 of 8 is 37.5 percent, reported rounded as 38.
  EXPECT_EQ(events.back().payload, R"({"received":3,"total":8,"percent":38})");
}

TEST_F(DownloadTest, BadBase64TouchesNothingEvenWithoutADownload) {
  auto early = korvi_update_chunk(app_, session_, "QQ-=");
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(), "bad base64");  // decoding comes before the session check

  ASSERT_TRUE(korvi_update_begin(session_, "setup.deb", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  // The underscore is not in the standard Base64 alphabet. Four good characters stand before it,
  // yet nothing is written: a chunk is decoded whole before the file is touched.
  auto bad = korvi_update_chunk(app_, session_, "QUJD_QUJD");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "bad base64");
  EXPECT_EQ(record()->received, 3u);
  EXPECT_EQ(read_file(installer_path("setup.deb")), "ABC");
  EXPECT_EQ(backend_->events().size(), 1u);
}

TEST_F(DownloadTest, AChunkBeforeAnyBeginFailsAndCreatesNothing) {
  auto received = korvi_update_chunk(app_, session_, "QUJD");
  ASSERT_FALSE(received.ok());
  EXPECT_EQ(received.error(), "no download in progress");
  EXPECT_FALSE(exists(update_dir()));
  EXPECT_TRUE(backend_->events().empty());
}

TEST_F(DownloadTest, AChunkAfterTheFileWasDeletedFailsWithoutRecreatingIt) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.exe", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  ASSERT_EQ(::unlink(installer_path("setup.exe").c_str()), 0);

  // The append must not create the file. A new one would hold just these three bytes while the
  // count went on to 6.
  auto received = korvi_update_chunk(app_, session_, "QUJD");
  ASSERT_FALSE(received.ok());
  EXPECT_EQ(received.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(exists(installer_path("setup.exe")));
  EXPECT_EQ(record()->received, 3u);
  EXPECT_EQ(backend_->events().size(), 1u);
}

TEST_F(DownloadTest, ASecondBeginWithTheSameNameTruncatesAndResets) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.exe", 100).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  // Beginning again under the same name empties the file and replaces both numbers, so the old
  // total of 100 does not live on.
  ASSERT_TRUE(korvi_update_begin(session_, "setup.exe", 0).ok());
  EXPECT_EQ(size_of(installer_path("setup.exe")), 0u);
  EXPECT_EQ(record()->received, 0u);
  EXPECT_EQ(record()->total, 0u);

  // "QQ==" is the single byte "A", so a count of 1 shows that counting started again from zero.
  auto received = korvi_update_chunk(app_, session_, "QQ==");
  ASSERT_TRUE(received.ok());
  EXPECT_EQ(received.value(), 1u);
  EXPECT_EQ(read_file(installer_path("setup.exe")), "A");
}

TEST_F(DownloadTest, ABeginWithAnotherNameLeavesTheOldFileAsItWas) {
  ASSERT_TRUE(korvi_update_begin(session_, "old.exe", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  // Only the record moves on to the new name; the file of the earlier download keeps its bytes.
  ASSERT_TRUE(korvi_update_begin(session_, "new.deb", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "REVG").ok());
  EXPECT_EQ(read_file(installer_path("old.exe")), "ABC");
  EXPECT_EQ(read_file(installer_path("new.deb")), "DEF");
}

TEST_F(DownloadTest, ChunksBeyondTheDeclaredTotalAreCountedAtHundredPercent) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.deb", 3).ok());
  // The declared total does not limit what is accepted. Three chunks make 9 bytes of 3, which
  // would be 300 percent, but the reported figure stops at 100.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  EXPECT_EQ(record()->received, 9u);
  EXPECT_EQ(size_of(installer_path("setup.deb")), 9u);
  const auto events = backend_->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].payload, R"({"received":3,"total":3,"percent":100})");
  EXPECT_EQ(events[2].payload, R"({"received":9,"total":3,"percent":100})");
}

// A total of 0 means that no size was declared. There is nothing to divide by, so -1 is sent
// instead of a percentage, even for an empty chunk.
TEST_F(DownloadTest, WithoutADeclaredTotalEveryEventHasPercentMinusOne) {
  ASSERT_TRUE(korvi_update_begin(session_, "setup.deb", 0).ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "QUJD").ok());
  ASSERT_TRUE(korvi_update_chunk(app_, session_, "").ok());
  const auto events = backend_->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, R"({"received":3,"total":0,"percent":-1})");
  EXPECT_EQ(events[1].payload, R"({"received":3,"total":0,"percent":-1})");
}

TEST_F(DownloadTest, StreamedChunksReassembleTheFile) {
  const std::string bytes = random_bytes(300'001, 7);
  ASSERT_TRUE(korvi_update_begin(session_, "big.AppImage", bytes.size()).ok());
  std::size_t offset = 0;
  // The steps run 1, 4, 13, 40 and so on, each leaving one byte over after groups of three. Chunks
  // thus end in the middle of a Base64 group, and each must decode on its own.
  for (std::size_t step = 1; offset < bytes.size(); step = step * 3 + 1) {
    const std::string piece = bytes.substr(offset, step);
    ASSERT_TRUE(korvi_update_chunk(app_, session_, encode_base64(piece)).ok());
    // The last piece is shorter than its step, so the offset moves by what was really cut: eleven
    // pieces make 132854 bytes, and the twelfth holds the remaining 167147.
    offset += piece.size();
  }
  EXPECT_EQ(read_file(installer_path("big.AppImage")), bytes);
  EXPECT_EQ(backend_->events().back().payload, R"({"received":300001,"total":300001,"percent":100})");
}

// The file-size limit is lowered in a helper program so that this process keeps its own.
TEST_F(DownloadTest, AWriteOverTheFileSizeLimitFailsAndLeavesTheCountAlone) {
  const std::string report = scratch_ / "report";
  ASSERT_TRUE(run_program({KORVI_UPDATE_TEST_HELPER, "file-size-limit", report}));
  // The count reads 600 on both sides of the error, while the file has 1000 bytes: 400 bytes of
  // the failed chunk went in before the limit was met. The file is then longer than the count, a
  // state in which install answers "incomplete download".
  EXPECT_EQ(read_file(report), "600|File too large (os error 27)|600|1");
  EXPECT_EQ(size_of(installer_path("setup.exe")), 1000u);  // the part that fitted stays
}

}  // namespace
}  // namespace korvi::update
