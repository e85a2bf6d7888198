// The POSIX protection layer keeps DPAPI's contract: bound to the user and to the entropy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform.hpp"

namespace fs = std::filesystem;
using namespace velune;

class Protect : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velune-protect-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("LOCALAPPDATA", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Protect, RoundTripsOnlyWithTheSameEntropy) {
  const std::string entropy(32, 'e');
  for (std::string data : {std::string(), std::string("masterKey-value"), std::string(5000, '\x01')}) {
    auto blob = platform::protect(data, entropy);
    ASSERT_TRUE(blob) << blob.error();
    // An empty text has nothing to find; a byte of random ciphertext would match by chance.
    if (!data.empty()) EXPECT_EQ(blob.value().find(data), std::string::npos) << "clear text in the blob";
    auto back = platform::unprotect(blob.value(), entropy);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), data);
    EXPECT_FALSE(platform::unprotect(blob.value(), std::string(32, 'f')));
  }
  EXPECT_EQ(fs::status(platform::appDir() / "protect.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Protect, RefusesTamperedBlobsAndForeignUserKeys) {
  const std::string entropy(32, 'e');
  auto blob = platform::protect("secret", entropy);
  ASSERT_TRUE(blob);
  std::string tampered = blob.value();
  tampered[tampered.size() / 2] ^= 1;
  EXPECT_FALSE(platform::unprotect(tampered, entropy));
  EXPECT_FALSE(platform::unprotect(blob.value().substr(0, 10), entropy));
  EXPECT_FALSE(platform::unprotect("", entropy));

  // Another account has another key file: the same blob and entropy do not open there.
  fs::path other = dir_ / "other-user";
  fs::create_directories(other);
  ::setenv("LOCALAPPDATA", other.c_str(), 1);
  ASSERT_TRUE(platform::protect("x", entropy));  // creates that account's key
  EXPECT_FALSE(platform::unprotect(blob.value(), entropy));

  // A key file others can read is not trusted.
  ::setenv("LOCALAPPDATA", dir_.c_str(), 1);
  ::chmod((platform::appDir() / "protect.key").c_str(), 0644);
  EXPECT_FALSE(platform::unprotect(blob.value(), entropy));
}

// Two first writes at once (two vault requests, or two hosts on one account) end with one key that
// opens everything both protected; neither meets a missing or half-written key.
TEST_F(Protect, FirstWritersAtOnceShareOneKey) {
  const std::string entropy(32, 'e');
  for (int round = 0; round < 20; ++round) {
    fs::remove(platform::appDir() / "protect.key");
    std::vector<Result<std::string>> blobs(8, Result<std::string>::fail(""));
    std::vector<std::thread> writers;
    for (size_t i = 0; i < blobs.size(); ++i)
      writers.emplace_back([&, i] { blobs[i] = platform::protect("v" + std::to_string(i), entropy); });
    for (auto& t : writers) t.join();
    for (size_t i = 0; i < blobs.size(); ++i) {
      ASSERT_TRUE(blobs[i]) << "round " << round << ": " << blobs[i].error();
      auto back = platform::unprotect(blobs[i].value(), entropy);
      ASSERT_TRUE(back) << "round " << round << ": " << back.error();
      EXPECT_EQ(back.value(), "v" + std::to_string(i));
    }
  }
  for (const auto& entry : fs::directory_iterator(platform::appDir()))
    EXPECT_EQ(entry.path().filename(), "protect.key") << "no private key file left behind";
}
