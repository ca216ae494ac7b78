// A program that defines ApplicationVersionFromResources() gets its version
// printed by --version (and a provider set at run time still wins).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/app/BApplication.h"
#include "platform/app/LaunchArguments.h"

std::string ApplicationVersionFromResources() { return "9.8.7"; }

namespace {

std::string VersionPrinted() {
  char path[] = "/tmp/version-hook-XXXXXX";
  int fd = ::mkstemp(path);
  ::close(fd);
  auto launch = [&] {
    std::freopen(path, "w", stdout);
    OverrideLaunchArguments({"/usr/bin/decrypt", "--version"});
    BApplication app("application/x-vnd.test");
  };
  EXPECT_EXIT(launch(), ::testing::ExitedWithCode(0), "");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(path);
  return text.str();
}

TEST(VersionHookDeathTest, LinkedDefinitionAndProvider) {
  EXPECT_EQ(VersionPrinted(), "decrypt 9.8.7\n");
  SetApplicationVersionProvider([] { return std::string("1.2.3"); });
  EXPECT_EQ(VersionPrinted(), "decrypt 1.2.3\n");
  SetApplicationVersionProvider(nullptr);
}

}  // namespace
