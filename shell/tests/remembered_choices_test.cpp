// Files of remembered choices are read as untrusted input: whatever lies at the path, the
// store starts, and its next save leaves a regular file holding a valid object.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/core/remembered_choices.h"

namespace {

using nlohmann::json;
using webshell::RememberedChoices;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << text;
}

class Choices : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/choices-test.XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/choices.json";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The names beside the file that start with "choices.json.broken-".
  std::vector<std::string> set_aside() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("choices.json.broken-", 0) == 0) names.push_back(entry.path().string());
    }
    return names;
  }
  bool is_regular() const {
    struct stat status {};
    return ::lstat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  }

  std::string dir_, path_;
};

struct Hostile {
  const char* name;
  std::string text;
};

std::vector<Hostile> hostile_texts() {
  const std::size_t deep = 200000;
  std::string huge = "{\"k\": \"" + std::string(RememberedChoices::kMaxFileBytes, 'x') + "\"}";
  return {
      {"deep arrays", "{\"a\": " + std::string(deep, '[') + std::string(deep, ']') + "}"},
      {"deep objects", [&] {
         std::string text;
         for (std::size_t i = 0; i < deep; ++i) text += "{\"a\":";
         text += "1";
         text += std::string(deep, '}');
         return text;
       }()},
      {"just past the depth limit", "{\"a\": " + std::string(RememberedChoices::kMaxDepth, '[') +
                                        std::string(RememberedChoices::kMaxDepth, ']') + "}"},
      {"huge", huge},
      {"not an object", "[true]"},
      {"not JSON", "{\"a\": tru"},
      {"invalid UTF-8", "{\"\xff\xfe\": true}"},
  };
}

TEST_F(Choices, ABrokenFileIsSetAsideAndTheStoreStartsCleanAndSavesSafely) {
  for (const Hostile& hostile : hostile_texts()) {
    SCOPED_TRACE(hostile.name);
    for (const std::string& old : set_aside()) std::filesystem::remove(old);
    write_file(path_, hostile.text);
    RememberedChoices store({path_, true}, {});
    EXPECT_EQ(store.all(), json::object());
    const std::vector<std::string> aside = set_aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), hostile.text) << "set aside whole, beside the file";
    EXPECT_FALSE(std::filesystem::exists(path_));
    store.set("x", true);
    EXPECT_EQ(json::parse(read_file(path_)), json({{"x", true}}));
    EXPECT_TRUE(is_regular());
  }
}

TEST_F(Choices, AnObjectWithinTheLimitsIsRead) {
  const int depth = RememberedChoices::kMaxDepth - 1;  // the object itself is one level
  write_file(path_, "{\"a\": " + std::string(depth, '[') + std::string(depth, ']') + ", \"b\": 1.5}");
  RememberedChoices store({path_, true}, {});
  EXPECT_EQ(store.get("b"), json(1.5));
  EXPECT_TRUE(set_aside().empty());
}

// A FIFO would hold the start for ever if it were opened for reading the usual way; a link
// would be written through. Both are left alone, and the next save puts a file in its place.
TEST_F(Choices, AFifoOrALinkIsIgnoredAndReplacedByTheNextSave) {
  const std::string target = dir_ + "/elsewhere.json";
  write_file(target, R"({"linked": true})");
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases{{"FIFO", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }},
                                {"link to a file", [&] { ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0); }},
                                {"link to nowhere", [&] { ASSERT_EQ(symlink("/nonexistent/x", path_.c_str()), 0); }},
                                {"link to a FIFO", [&] {
                                   const std::string fifo = dir_ + "/fifo";
                                   std::filesystem::remove(fifo);
                                   ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                                   ASSERT_EQ(symlink(fifo.c_str(), path_.c_str()), 0);
                                 }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    c.make();
    RememberedChoices store({path_, true}, {});
    EXPECT_EQ(store.all(), json::object());
    EXPECT_TRUE(set_aside().empty()) << "nothing was read, so nothing is damaged";
    store.set("x", false);
    EXPECT_TRUE(is_regular());
    EXPECT_EQ(json::parse(read_file(path_)), json({{"x", false}}));
    EXPECT_EQ(read_file(target), R"({"linked": true})") << "never written through";
  }
}

TEST_F(Choices, OnlyTheEntriesTheOwnerAcceptsAreTakenAndSavedAgain) {
  write_file(path_, R"({"keep": true, "drop": true, "keep-not-bool": 3})");
  RememberedChoices store({path_, true}, [](const std::string& key, const json& value) {
    return key.rfind("keep", 0) == 0 && value.is_boolean();
  });
  EXPECT_EQ(store.all(), json({{"keep", true}}));
  store.set("keep-2", false);
  EXPECT_EQ(json::parse(read_file(path_)), json({{"keep", true}, {"keep-2", false}}));
}

// The store that owns the directory reads the file again before it writes, so a change
// written meanwhile (by an earlier run of the same owner, or by hand) is kept, and a choice
// forgotten meanwhile stays forgotten.
TEST_F(Choices, TheOwnerReadsAgainBeforeItWrites) {
  RememberedChoices first({path_, true}, {});
  RememberedChoices second({path_, true}, {});
  first.set("a", true);
  second.set("b", true);
  EXPECT_EQ(json::parse(read_file(path_)), json({{"a", true}, {"b", true}}));
  EXPECT_TRUE(second.forget([](const std::string& key) { return key == "a"; }));
  first.set("c", true);
  EXPECT_EQ(json::parse(read_file(path_)), json({{"b", true}, {"c", true}}));
  EXPECT_EQ(first.all(), json({{"b", true}, {"c", true}}));
}

// An instance without the directory reads the file once and writes nothing: neither its
// answers nor its forgetting reach the file, and a broken file stays for the owner.
TEST_F(Choices, AStoreThatMayNotWriteKeepsItsChangesInMemory) {
  write_file(path_, R"({"owner": true})");
  RememberedChoices owner({path_, true}, {});
  RememberedChoices guest({path_, false}, {});
  EXPECT_EQ(guest.get("owner"), json(true));
  guest.set("guest", true);
  EXPECT_TRUE(guest.forget([](const std::string& key) { return key == "owner"; }));
  EXPECT_EQ(guest.all(), json({{"guest", true}}));
  EXPECT_EQ(json::parse(read_file(path_)), json({{"owner", true}}));
  owner.set("owner-2", false);
  EXPECT_EQ(json::parse(read_file(path_)), json({{"owner", true}, {"owner-2", false}}));

  write_file(path_, "{");
  RememberedChoices late_guest({path_, false}, {});
  EXPECT_EQ(late_guest.all(), json::object());
  EXPECT_TRUE(set_aside().empty());
  EXPECT_EQ(read_file(path_), "{");
}

TEST_F(Choices, SavingMakesTheFilePrivate) {
  RememberedChoices store({path_, true}, {});
  store.set("x", 1);
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
