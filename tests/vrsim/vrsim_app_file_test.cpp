// Reading a file an application names: links are followed as the path says (relative ones from
// their own directory, ".." included) when this user or root owns them, never in a loop, and only
// a regular file within the cap is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app_file.h"

using namespace vrsim;

// Gives each test its own temporary tree, with a/file.json holding "{}" and an empty a/b, and
// removes it afterwards.
class AppFile : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/vrsim-app-file-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(mkdir((dir + "/a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/a/b").c_str(), 0700), 0);
    // The temporary stream closes at the end of the statement, so the bytes are written before a
    // test reads them.
    std::ofstream(dir + "/a/file.json") << "{}";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  // The name is taken under dir, but the target is stored exactly as given, so a relative one
  // resolves from the directory the link lies in.
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), (dir + "/" + name).c_str()), 0) << name;
  }
};

TEST_F(AppFile, LinksOfThisUserAreFollowedAsThePathSays) {
  link("a/file.json", "relative");
  // From a/b, "../file.json" leads to a/file.json; resolved from dir or the working directory it
  // would miss.
  link("../file.json", "a/b/up");
  link(dir + "/a", "absolute-dir");
  link("relative", "chain");
  for (const std::string& path : {dir + "/a/file.json", dir + "/relative", dir + "/a/b/up", dir + "/absolute-dir/file.json",
                                  dir + "/chain", dir + "/a/b/../file.json", dir + "/./a//file.json",
                                  dir + "/absolute-dir/b/up"}) {
    std::string bytes, error;
    EXPECT_TRUE(readApplicationFile(path, 100, bytes, error)) << path << ": " << error;
    EXPECT_EQ(bytes, "{}") << path;
  }
}

TEST_F(AppFile, WhatIsNotAReachableRegularFileWithinTheCapIsRefused) {
  link("loop-b", "loop-a");
  link("loop-a", "loop-b");
  link("a/file.json", "theirs");
  // lchown changes the link itself and not the file it points to. It normally needs root, so for
  // an ordinary user it fails and the ownership case is left out.
  bool foreign = lchown((dir + "/theirs").c_str(), 4321, 4321) == 0;
  // One byte over the cap of 100 is refused, while exactly 100 is read in full at the end of this
  // test.
  std::ofstream(dir + "/a/big.json") << std::string(101, ' ');
  std::ofstream(dir + "/a/exact.json") << std::string(100, ' ');
  struct Case {
    std::string path;
    const char* why;
  };
  std::vector<Case> cases = {
      {"a/file.json", "is not an absolute path"},
      {dir + "/loop-a", "too many links"},
      {dir + "/a/file.json/x", "is not a directory"},
      {dir + "/a", "is a directory, not a regular file"},
      {dir + "/a/none", "No such file or directory"},
      {dir + "/a/big.json", "is larger than 100 bytes"},
      {"/dev/null", "is a character device, not a regular file"},
  };
  if (foreign) cases.push_back({dir + "/theirs", "theirs is a link owned by uid 4321, not by this user or root"});
  for (const Case& c : cases) {
    // Starts non-empty to show that a refusal clears the output.
    std::string bytes = "stale", error;
    EXPECT_FALSE(readApplicationFile(c.path, 100, bytes, error)) << c.path;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.path << ": " << error;
    EXPECT_EQ(bytes, "") << c.path;
  }
  std::string bytes, error;
  EXPECT_TRUE(readApplicationFile(dir + "/a/exact.json", 100, bytes, error)) << error;
  EXPECT_EQ(bytes.size(), 100u);
}

// A relative name is put in the file's directory and an absolute one is kept as it is. For a file
// directly under the root the result has one leading slash, "/sub/b.json", not two.
TEST(AppFilePaths, ANameBesideAFile) {
  EXPECT_EQ(besideFile("/x/y/actions.json", "bindings.json"), "/x/y/bindings.json");
  EXPECT_EQ(besideFile("/x/y/actions.json", "/abs/b.json"), "/abs/b.json");
  EXPECT_EQ(besideFile("/actions.json", "sub/b.json"), "/sub/b.json");
}
