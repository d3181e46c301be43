/*
 * Tests settings loading and writing against files under a temporary HOME and ProgramData. They
 * cover where the user and machine files live, how the machine, user and environment layers
 * combine, and how bad bytes, wrong types and BOMs are handled. They also cover how setting one
 * key rewrites the file, and the word tables behind open modes and booleans. SetUp removes both
 * override variables, so only the files a test writes count until the test sets them itself. The
 * last save folder is kept in a separate state.json and is reported only while that folder exists.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "folders/folders.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", tmp.str("home"));
    env.set("ProgramData", tmp.str("pd"));
    env.set("QUIRA_OPEN_ON_COMPLETE", std::nullopt);
    env.set("QUIRA_PROMPT_FOR_FILENAME", std::nullopt);
  }
  // Creates parent folders first, so a path under a not-yet-existing .quira works. Writing in
  // binary lets a BOM or a stray 0xE9 land on disk unchanged.
  static void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Both paths are recomputed from the environment on each call, so changing ProgramData mid-test
  // moves machine().
  std::string user() const { return folders::userSettingsFile(); }
  std::string machine() const { return folders::machineSettingsFile(); }
  TempDir tmp;
  ScopedEnv env;
};

TEST_F(Settings, PathsFollowHomeAndProgramData) {
  EXPECT_EQ(user(), tmp.str("home/.quira/config.json"));
  EXPECT_EQ(folders::userSettingsFile("/elsewhere"), "/elsewhere/.quira/config.json");
  EXPECT_EQ(machine(), tmp.str("pd/Quira/DodurOdodu/config.json"));
  // With ProgramData unset, the machine file falls back to a fixed /var/lib folder.
  env.set("ProgramData", std::nullopt);
  EXPECT_EQ(machine(), "/var/lib/Quira/DodurOdodu/config.json");  // the platform's folder
}

// One stray byte neither hides a file's settings nor makes a rewrite drop its other keys:
// invalid bytes read as U+FFFD.
TEST_F(Settings, InvalidUTF8IsReadAsReplacementCharacters) {
  // The lone 0xE9 is not valid UTF-8, yet the file still loads. The rewrite keeps "note" with
  // U+FFFD in that spot and writes keys sorted, indented by two spaces and ending in a newline.
  put(user(), "{\"openOnComplete\":\"pdf\",\"note\":\"caf\xE9\",\"logLevel\":\"debug\"}");
  const auto l = settings::load();
  EXPECT_EQ(l.settings.openOnComplete, "pdf");
  EXPECT_EQ(l.settings.logLevel, "debug");
  // The setters return an error that tests false on success; "no" is stored as false.
  ASSERT_FALSE(settings::setPromptForFilename(user(), "no"));
  EXPECT_EQ(get(user()),
            "{\n  \"logLevel\": \"debug\",\n  \"note\": \"caf\uFFFD\",\n  \"openOnComplete\": \"pdf\",\n"
            "  \"promptForFilename\": false\n}\n");
}

// With no files, openOnComplete is "folder", source is "default" and promptForFilename is unset;
// prompt() treats unset as true.
TEST_F(Settings, DefaultsWithoutFiles) {
  const auto l = settings::load();
  EXPECT_EQ(l.settings.openOnComplete, "folder");
  EXPECT_EQ(l.source, "default");
  EXPECT_EQ(l.settings.logLevel, "");
  EXPECT_FALSE(l.settings.promptForFilename.has_value());
  EXPECT_TRUE(settings::prompt(l.settings));
}

// The user's "reveal" normalises to "folder" and beats the machine's "none". logLevel " Debug " is
// trimmed and lowercased. promptForFilename comes from the machine because the user file lacks it.
// source names the layer that set openOnComplete.
TEST_F(Settings, LayersMachineThenUserThenEnvironment) {
  put(machine(), R"({"openOnComplete":"none","logLevel":" INFO ","promptForFilename":true})");
  put(user(), R"({"openOnComplete":"reveal","logLevel":" Debug "})");
  auto l = settings::load();
  EXPECT_EQ(l.settings.openOnComplete, "folder");
  EXPECT_EQ(l.source, user());
  EXPECT_EQ(l.settings.logLevel, "debug");
  EXPECT_EQ(l.settings.promptForFilename, true);

  // "bogus" is not an open word, so the machine's "pdf" stands and source switches to the machine
  // file.
  put(user(), R"({"openOnComplete":"bogus","promptForFilename":true})");
  put(machine(), R"({"OPENONCOMPLETE":"pdf"})");  // keys match ignoring case
  l = settings::load();
  EXPECT_EQ(l.settings.openOnComplete, "pdf");
  EXPECT_EQ(l.source, machine());

  // "Explorer" normalises to folder and "off" to false. The environment beats both files, and
  // source names the variable.
  env.set("QUIRA_OPEN_ON_COMPLETE", "Explorer");
  env.set("QUIRA_PROMPT_FOR_FILENAME", "off");
  l = settings::load();
  EXPECT_EQ(l.settings.openOnComplete, "folder");
  EXPECT_EQ(l.source, "env QUIRA_OPEN_ON_COMPLETE");
  EXPECT_FALSE(settings::prompt(l.settings));

  // Unrecognised environment words are ignored. This falls back to the machine's "pdf" and to the
  // user file's promptForFilename true.
  env.set("QUIRA_OPEN_ON_COMPLETE", "yes");  // not an open word: ignored
  env.set("QUIRA_PROMPT_FOR_FILENAME", "maybe");
  l = settings::load();
  EXPECT_EQ(l.settings.openOnComplete, "pdf");
  EXPECT_TRUE(settings::prompt(l.settings));
}

// The user's string "yes" for a boolean field makes that whole file contribute nothing, so
// openOnComplete stays the machine's "pdf". Once the type is right, the BOM is skipped, the null
// logLevel is ignored and "none" applies.
TEST_F(Settings, AFileWithAWrongTypeContributesNothing) {
  put(machine(), R"({"openOnComplete":"pdf"})");
  put(user(), "\xEF\xBB\xBF{\"openOnComplete\":\"none\",\"promptForFilename\":\"yes\"}");
  auto l = settings::load();
  EXPECT_EQ(l.settings.openOnComplete, "pdf");
  EXPECT_FALSE(l.settings.promptForFilename.has_value());
  put(user(), "\xEF\xBB\xBF{\"openOnComplete\":\"none\",\"logLevel\":null}");  // BOM skipped, null ignored
  l = settings::load();
  EXPECT_EQ(l.settings.openOnComplete, "none");
  EXPECT_EQ(l.source, user());
}

TEST_F(Settings, SetKeyKeepsOtherKeysDropsBOMAndWritesOwnerOnly) {
  put(user(), "\xEF\xBB\xBF{\"zeta\":[1,2],\"alpha\":\"<x>\"}");
  ASSERT_FALSE(settings::setOpenOnComplete(user(), " Show "));
  EXPECT_EQ(get(user()),
            "{\n  \"alpha\": \"\\u003cx\\u003e\",\n  \"openOnComplete\": \"folder\",\n  \"zeta\": [\n    1,\n    2\n  "
            "]\n}\n");
  EXPECT_EQ(fs::status(user()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(user()).parent_path()), fs::directory_iterator()), 1)
      << "no temporary file stays";

  // A file that is not an object, here an array, is replaced by an object holding only the new
  // key.
  put(user(), "[1,2,3]");
  ASSERT_FALSE(settings::setPromptForFilename(user(), "Yes"));
  EXPECT_EQ(get(user()), "{\n  \"promptForFilename\": true\n}\n");
}

// Each refusal names the allowed values and quotes the input, and the file is never created.
TEST_F(Settings, InvalidWordsAreRefusedWithoutTouchingTheFile) {
  EXPECT_EQ(settings::setOpenOnComplete(user(), "maybe").message(),
            "openOnComplete must be folder, pdf or none (got \"maybe\")");
  EXPECT_EQ(settings::setPromptForFilename(user(), "maybe").message(),
            "promptForFilename must be true or false (got \"maybe\")");
  EXPECT_FALSE(fs::exists(user()));
}

TEST_F(Settings, WordTables) {
  for (const char* w : {"folder", "SHOW", " finder ", "reveal", "explorer"})
    EXPECT_EQ(settings::normalizeOpen(w), "folder");
  for (const char* w : {"pdf", "Open", "file"}) EXPECT_EQ(settings::normalizeOpen(w), "pdf");
  for (const char* w : {"none", "0", "no", "off", "FALSE"}) EXPECT_EQ(settings::normalizeOpen(w), "none");
  // Empty, "yes" and "1" are not open words and give "", the value the loader and the setter
  // refuse.
  for (const char* w : {"", "yes", "1"}) EXPECT_EQ(settings::normalizeOpen(w), "");
  EXPECT_EQ(settings::parseBool(" ON "), true);
  EXPECT_EQ(settings::parseBool("0"), false);
  EXPECT_EQ(settings::parseBool("t"), std::nullopt);
}

// The folder is saved in state.json beside config.json and is returned only while it still exists
// on disk.
TEST_F(Settings, LastSaveDirOnlyWhileTheFolderExists) {
  EXPECT_EQ(settings::lastSaveDir(), "");
  const std::string dir = tmp.str("saves");
  fs::create_directories(dir);
  settings::setLastSaveDir(dir);
  EXPECT_EQ(settings::lastSaveDir(), dir);
  EXPECT_NE(get(tmp.str("home/.quira/state.json")).find("\"lastSaveDir\""), std::string::npos);
  fs::remove(dir);
  EXPECT_EQ(settings::lastSaveDir(), "");
}

}  // namespace
