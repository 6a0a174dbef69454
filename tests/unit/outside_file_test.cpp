#include "outside_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace tzo;

namespace {

// Owns its directory and deletes it with all its contents at the end. Do not copy one: the copy's
// destructor would remove the directory under the original.
struct Scratch {
  std::string dir;
  Scratch() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char t[] = "/tmp/tzo-outside-XXXXXX";
    dir = mkdtemp(t);
  }
  ~Scratch() {
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
  }
  // Returns the path so that calls can be nested in tables. An existing file is truncated and
  // keeps its inode, which the rewritten in place case depends on.
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string p = dir + "/" + name;
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
};

// None of these may block: a FIFO without a writer, a device that never ends, a directory.
TEST(OutsideFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
  Scratch s;
  std::string fifo = s.dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The cap is 100 bytes, so the 101-byte file is the smallest that is too big; the next test
  // reads one of exactly 100.
  struct {
    std::string path;
    OutsideRead result;
    const char* error;
  } cases[] = {
      {fifo, OutsideRead::Refused, "is a FIFO, not a regular file"},
      {"/dev/zero", OutsideRead::Refused, "is a character device, not a regular file"},
      {s.dir, OutsideRead::Refused, "is a directory, not a regular file"},
      {s.dir + "/missing", OutsideRead::Missing, "No such file or directory"},
      {s.write("big", std::string(101, 'x')), OutsideRead::Refused, "is 101 bytes, more than the 100 read"},
  };
  for (auto& c : cases) {
    OutsideFile f;
    EXPECT_EQ(readOutsideFile(c.path, 100, f), c.result) << c.path;
    EXPECT_EQ(f.error, c.error) << c.path;
    EXPECT_TRUE(f.bytes.empty()) << c.path;
    // Every refusal is expected to report the path as opened; only the missing one does not.
    EXPECT_EQ(f.opened, c.result == OutsideRead::Refused) << c.path;
  }
}

TEST(OutsideFile, ReadsUpToTheCapAndSkipsAKnownIdentity) {
  Scratch s;
  std::string p = s.write("doc", std::string(100, 'y'));
  OutsideFile f;
  ASSERT_EQ(readOutsideFile(p, 100, f), OutsideRead::Read) << f.error;
  EXPECT_EQ(f.bytes, std::string(100, 'y'));
  FileIdentity first = f.id;
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // The identity from a read equals the one computed from a plain stat of the path.
  EXPECT_EQ(first, fileIdentity(st));

  OutsideFile again;
  EXPECT_EQ(readOutsideFile(p, 100, again, &first), OutsideRead::Unchanged);
  EXPECT_TRUE(again.bytes.empty());

  // A replacement (new inode) is read again even at the same size.
  std::string tmp = s.write("doc.tmp", std::string(100, 'z'));
  // The rename puts another inode under the same name, with the size still 100, so size alone
  // could not reveal the change.
  ASSERT_EQ(std::rename(tmp.c_str(), p.c_str()), 0);
  ASSERT_EQ(readOutsideFile(p, 100, again, &first), OutsideRead::Read);
  EXPECT_EQ(again.bytes, std::string(100, 'z'));
  EXPECT_NE(again.id, first);

  s.write("empty", "");
  // An empty file is a successful read. The object still held 100 bytes from before, so this also
  // shows that old content is dropped.
  ASSERT_EQ(readOutsideFile(s.dir + "/empty", 100, again), OutsideRead::Read);
  EXPECT_EQ(again.bytes, "");
}

// The idle poll of a spec: a file seen before is not even opened, whatever changes it (rewritten
// in place, replaced, deleted and recreated) is read again.
TEST(OutsideFile, AKnownFileIsNotOpenedAChangedOneIs) {
  Scratch s;
  std::string p = s.write("doc", "first");
  OutsideFile f;
  ASSERT_EQ(readOutsideFile(p, 100, f), OutsideRead::Read);
  FileIdentity known = f.id;
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, s.dir.c_str(), IN_OPEN), 0);
  auto opens = [&] {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t got; (got = read(watch, buf, sizeof buf)) > 0;)
      for (char* e = buf; e < buf + got; e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len)
        n++;
    return n;
  };
  // Looked at directly and through a symbolic link (a spec often is one): stat follows the link, so
  // neither way opens the file. A fresh record, so that the identity comes from the call itself.
  std::string link = s.dir + "/doc.link";
  ASSERT_EQ(symlink(p.c_str(), link.c_str()), 0);
  for (const std::string& path : {p, link}) {
    (void)opens();
    OutsideFile poll;
    EXPECT_EQ(readOutsideFile(path, 100, poll, &known), OutsideRead::Unchanged) << path;
    EXPECT_EQ(poll.id, known) << path;
    EXPECT_TRUE(poll.opened) << path;
    EXPECT_EQ(opens(), 0) << path;
  }

  struct {
    const char* what;
    std::function<void()> change;
    const char* bytes;
  } cases[] = {
      {"rewritten in place", [&] { s.write("doc", "second!"); }, "second!"},
      {"replaced by a rename", [&] { std::rename(s.write("doc.tmp", "third").c_str(), p.c_str()); }, "third"},
      {"deleted and written again", [&] { unlink(p.c_str()); s.write("doc", "fourth"); }, "fourth"},
  };
  for (auto& c : cases) {
    c.change();
    (void)opens();
    ASSERT_EQ(readOutsideFile(p, 100, f, &known), OutsideRead::Read) << c.what;
    EXPECT_EQ(f.bytes, c.bytes) << c.what;
    EXPECT_GT(opens(), 0) << c.what;
    known = f.id;
  }
  unlink(p.c_str());
  EXPECT_EQ(readOutsideFile(p, 100, f, &known), OutsideRead::Missing);
  close(watch);
}

// A rewrite in place of the same size within the same second differs from the known version only in
// the nanoseconds of its modification time; the times are set by hand so that nothing else differs.
TEST(OutsideFile, ASameSizeRewriteWithinOneSecondIsRead) {
  Scratch s;
  std::string p = s.write("doc", "aaaa");
  auto stamp = [&](long nsec) {
    struct timespec times[2] = {{1700000000, nsec}, {1700000000, nsec}};
    return utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
  };
  ASSERT_TRUE(stamp(100));
  OutsideFile f;
  ASSERT_EQ(readOutsideFile(p, 100, f), OutsideRead::Read);
  FileIdentity known = f.id;
  s.write("doc", "bbbb");
  ASSERT_TRUE(stamp(200));
  ASSERT_EQ(readOutsideFile(p, 100, f, &known), OutsideRead::Read);
  EXPECT_EQ(f.bytes, "bbbb");
  EXPECT_EQ(f.id.mtimeNsec, 200);
  EXPECT_EQ(f.id.ino, known.ino);
}

TEST(OutsideFile, OpenGivesABlockingDescriptorOfTheCheckedFile) {
  Scratch s;
  std::string p = s.write("doc", "abc");
  OutsideFile f;
  // On success the caller owns the descriptor and must close it; a refusal gives -1.
  int fd = openOutsideFile(p, 10, f);
  ASSERT_GE(fd, 0) << f.error;
  EXPECT_EQ(f.id.size, 3);
  char buf[4] = {};
  // Asking for four bytes and getting three shows that the offset is still at the start of the
  // file.
  EXPECT_EQ(read(fd, buf, sizeof buf), 3);
  EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
  EXPECT_EQ(openOutsideFile("/dev/null", 10, f), -1);
  EXPECT_EQ(f.error, "is a character device, not a regular file");
}

}  // namespace
