#include "spec_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

uint64_t monoNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

void put(const std::string& path, const char* bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(bytes, f);
  std::fclose(f);
}

// How long a 2 s wait lasted, in ms.
double waitMs(SpecWatch& w, const std::string& path) {
  uint64_t t = monoNs();
  waitOnSpec(w, path, 2000000000ull);
  return double(monoNs() - t) / 1e6;
}

}  // namespace

// Every way the writer changes the file ends the idle wait at once and makes the file due; a
// write to another file in the directory does neither, and without events the file is due again
// only after kSpecCheckEveryNs.
TEST(SpecWatch, ChangesToTheFileEndTheWaitOthersDoNot) {
  char t[] = "/tmp/tzo-specwatch-XXXXXX";
  const std::string root = mkdtemp(t), dir = root + "/shm", path = dir + "/gizmod.json";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  put(path, "{}");
  SpecWatch w;
  uint64_t now = 1000000000000ull;
  ASSERT_TRUE(specDue(w, path, now));  // the first look
  ASSERT_GE(w.wd, 0);
  EXPECT_FALSE(specDue(w, path, now + 1));
  EXPECT_TRUE(specDue(w, path, now + kSpecCheckEveryNs));
  now += kSpecCheckEveryNs;

  struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"rewritten in place", [&] { put(path, "{\"open\": true}"); }},
      {"moved over it", [&] { put(dir + "/next.tmp", "{}"); std::rename((dir + "/next.tmp").c_str(), path.c_str()); }},
      {"deleted and written again", [&] { unlink(path.c_str()); put(path, "{}"); }},
      {"its directory deleted and made again",
       [&] {
         unlink(path.c_str());
         rmdir(dir.c_str());
         mkdir(dir.c_str(), 0755);
       }},
  };
  for (auto& c : cases) {
    c.change();
    EXPECT_LT(waitMs(w, path), 1000) << c.what;
    EXPECT_TRUE(specDue(w, path, now + 1)) << c.what;
    // A directory made again is watched again, and a file written into it is seen.
    if (w.wd < 0) {
      EXPECT_TRUE(specDue(w, path, now + 2)) << c.what;
    }
    ASSERT_GE(w.wd, 0) << c.what;
    put(path, "{}");
    EXPECT_LT(waitMs(w, path), 1000) << c.what;
    EXPECT_TRUE(specDue(w, path, now + 3)) << c.what;
  }

  put(dir + "/status.json", "{}");
  SpecWatch quiet = w;
  uint64_t start = monoNs();
  waitOnSpec(quiet, path, 300000000ull);
  EXPECT_GE(double(monoNs() - start) / 1e6, 290) << "another file's write ended the wait";
  EXPECT_FALSE(specDue(quiet, path, now + 4));

  closeSpecWatch(w);
  (void)std::system(("rm -rf '" + root + "'").c_str());
}
