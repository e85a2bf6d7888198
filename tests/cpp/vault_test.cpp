/*
 * Pins down the vault's JSON form on disk: the exact bytes written, the input shapes accepted, and
 * what a save leaves behind. Formatting is checked in memory, while the load and save tests share
 * a fixture that gives each one a fresh directory and deletes it afterwards. Success reads in
 * opposite ways: loadVault's result is true when it holds a vault, saveVault's is true when the
 * save failed.
 */
#include "vault.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace velune;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the text is flushed before a test
// reads the path.
void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class VaultFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates concurrent runs, and the test name separates tests within one run.
    dir_ = fs::temp_directory_path() / ("velune-vault-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids get reused, so a killed run may have left a directory of the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "secure-vault.json";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_, path_;
};

}  // namespace

TEST(VaultFormat, WritesGoldenBytes) {
  VaultFile empty;
  EXPECT_EQ(serializeVault(empty), "{\n  \"version\": 1,\n  \"values\": {}\n}");

  VaultFile vault;
  vault.version = 3;
  // Inserted out of order on purpose: the output must be sorted by key. It must also escape <, >
  // and & while leaving / and + as they are.
  vault.values["masterKey"] = "AAEC";
  vault.values["deviceToken"] = "/+9z";
  vault.values["a<b>&"] = "x";
  EXPECT_EQ(serializeVault(vault),
            "{\n"
            "  \"version\": 3,\n"
            "  \"values\": {\n"
            "    \"a\\u003cb\\u003e\\u0026\": \"x\",\n"
            "    \"deviceToken\": \"/+9z\",\n"
            "    \"masterKey\": \"AAEC\"\n"
            "  }\n"
            "}");
}

TEST_F(VaultFileTest, LoadsWhatItAcceptsAndRefusesOtherShapes) {
  struct Case {
    const char* text;
    bool ok;
    int version;
    size_t values;
  };
  // A missing version loads as 1 and null values as an empty map, but a member of the wrong type
  // fails the whole load.
  const Case cases[] = {
      {R"({"version":1,"values":{"k":"v"}})", true, 1, 1},
      {R"({"version":7,"values":null,"extra":[1,2]})", true, 7, 0},
      {R"({"values":{"a":"1","b":"2"}})", true, 1, 2},
      {R"({})", true, 1, 0},
      {"", false, 0, 0},
      {"not json", false, 0, 0},
      {R"([1,2])", false, 0, 0},
      {R"({"version":"1","values":{}})", false, 0, 0},
      {R"({"version":1.5,"values":{}})", false, 0, 0},
      {R"({"version":1,"values":[]})", false, 0, 0},
      {R"({"version":1,"values":{"k":5}})", false, 0, 0},
  };
  for (const auto& c : cases) {
    writeFile(path_, c.text);
    auto vault = loadVault(path_);
    ASSERT_EQ(static_cast<bool>(vault), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(vault.value().version, c.version) << c.text;
    EXPECT_EQ(vault.value().values.size(), c.values) << c.text;
  }
  // Unlike the empty file refused above, an absent one loads as an empty vault.
  fs::remove(path_);
  auto missing = loadVault(path_);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing.value().values.empty());
}

TEST_F(VaultFileTest, SavesOwnerOnlyAndDropsUnknownMembers) {
  writeFile(path_, R"({"version":9,"values":{"k":"v"},"other":true})");
  auto vault = loadVault(path_);
  ASSERT_TRUE(vault);
  ASSERT_FALSE(saveVault(path_, vault.value()));
  EXPECT_EQ(readFile(path_), "{\n  \"version\": 9,\n  \"values\": {\n    \"k\": \"v\"\n  }\n}");
  // The mask drops set-id and sticky bits, leaving 0600 to match.
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(dir_ / "secure-vault.json.tmp"));
}

TEST_F(VaultFileTest, FailedSaveLeavesThePreviousFileIntact) {
  const std::string before = "{\n  \"version\": 1,\n  \"values\": {\n    \"k\": \"v\"\n  }\n}";
  writeFile(path_, before);
  // A directory where the temporary file should go makes the write fail, even for root.
  fs::create_directory(dir_ / "secure-vault.json.tmp");
  VaultFile next;
  next.values["k"] = "changed";
  EXPECT_TRUE(saveVault(path_, next));
  EXPECT_EQ(readFile(path_), before);
}
