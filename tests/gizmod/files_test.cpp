// What gizmod writes and reads besides the spec: the status document, the debug text's rules, the
// video frame check and the dump description.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "atomic_file.h"
#include "debug.h"
#include "dump.h"
#include "status.h"
#include "video.h"

using namespace tzo;
using namespace tzo::gizmod;

namespace {

// Checks gizmod's file and text helpers by calling them directly, with no daemon running.
// Documents are compared as exact strings, while the debug text and the dump request are followed
// over several calls, because FileIdentity and DumpRequest carry what was seen from one call to
// the next. Files live in a directory named after the process id, so test processes running side
// by side do not share them; once it exists, the ignored mkdir simply fails.
std::string scratch(const std::string& name) {
  std::string dir = "/tmp/gizmod-files-test-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

// Lays out a 16-byte header: the magic, four zero bytes, then width at offset 8 and height at 12
// in the machine's byte order. The count in pixels is in bytes, so a whole 320 x 240 frame passes
// 307200. The magic needs at least four characters, as exactly four are read.
std::string frame(int32_t w, int32_t h, size_t pixels, const char* magic = "PVID") {
  std::string b(magic, 4);
  b.append(4, '\0');
  b.append(reinterpret_cast<const char*>(&w), 4);
  b.append(reinterpret_cast<const char*>(&h), 4);
  b.append(pixels, '\x7f');
  return b;
}

}  // namespace

// The whole line is compared, so a changed order, space or number of decimals fails. The fractions
// are exact in binary: 71.5 prints as 71.500000 with no rounding.
TEST(GizmodStatus, TheDocumentInItsFixedOrderAndSpacing) {
  StatusValues s;
  s.pid = 4242;
  s.ok = true;
  s.key = "gizmod.pod";
  s.frames = 123;
  s.fps = 71.5f;
  s.cpuMs = 2.25f;
  s.updated = 1700000000;
  EXPECT_EQ(
      statusText(s, makeLayout(1.375f, 1.3125f)),
      "{\"pid\": 4242, \"ok\": true, \"key\": \"gizmod.pod\", \"texW\": 2496, \"texH\": 952, \"pad\": 7, "
      "\"box\": [0.046487, 0.075156, 0.011563], \"tiles\": {\"front\": [7, 7, 390, 631], "
      "\"back\": [879, 7, 390, 631], \"right\": [1751, 7, 97, 631], \"left\": [2037, 7, 97, 631], "
      "\"top\": [7, 716, 390, 97], \"bottom\": [879, 716, 390, 97]}, \"video\": [1744, 709, 320, 240], "
      "\"frames\": 123, \"fps\": 71.500000, \"cpu_ms\": 2.250000, \"updated\": 1700000000.000000}\n");
}

TEST(GizmodStatus, TheKeyIsAJsonString) {
  StatusValues s;
  // A lone 0xff byte is not valid UTF-8, so the document must carry the replacement character
  // U+FFFD (ef bf bd) in its place.
  s.key = "pod\"\\\n\xff";
  std::string text = statusText(s, makeLayout(1, 1));
  EXPECT_NE(text.find("\"key\": \"pod\\\"\\\\\\n\xef\xbf\xbd\", "), std::string::npos) << text;
  EXPECT_NE(text.find("\"ok\": false"), std::string::npos);
}

// In the drawn column m stands for bottom, as b is taken by back, and a dot only holds a place.
// Texts that match no rule, such as "Blank" or "xfaces:front", draw all six faces.
TEST(DebugText, WhichFacesAreDrawn) {
  struct {
    const char* text;
    const char* drawn;  // initials of front, back, right, left, top, bottom
  } cases[] = {{"", "fbrltm"},
               {"blank", ""},
               {"dot", ""},
               {"faces:front top", "f...t."},
               {"faces:", "......"},
               {"faces:bottom,left", "...l.m"},
               {"Blank", "fbrltm"},
               {"face:front", "fbrltm"},
               {"xfaces:front", "fbrltm"}};
  const char* names[] = {"front", "back", "right", "left", "top", "bottom"};
  const char initials[] = "fbrltm";
  for (auto& c : cases)
    for (int i = 0; i < 6; i++) {
      bool want = std::string(c.drawn).find(initials[i]) != std::string::npos;
      EXPECT_EQ(tileDrawn(c.text, names[i]), want) << "\"" << c.text << "\" " << names[i];
    }
}

TEST(DebugText, FollowsTheFileWithoutTrailingWhitespace) {
  std::string path = scratch("gizmod-debug");
  unlink(path.c_str());
  std::string text = "stale";
  FileIdentity seen;
  pollDebug(path, text, seen);
  EXPECT_EQ(text, "") << "no file, no text";
  ASSERT_TRUE(writeAtomic(path, "faces:front top \n\t\n"));
  pollDebug(path, text, seen);
  EXPECT_EQ(text, "faces:front top");
  // Changing the text by hand exposes a second read, which would bring "faces:front top" back.
  text = "kept";
  pollDebug(path, text, seen);
  EXPECT_EQ(text, "kept") << "an unchanged file is not read again";
  unlink(path.c_str());
  pollDebug(path, text, seen);
  EXPECT_EQ(text, "");
  // Forgetting the identity lets a file that appears later count as new.
  EXPECT_EQ(seen, FileIdentity{});
}

// The 640-wide and 480-high frames carry all the bytes their headers call for, so only their
// dimensions can refuse them. The bare magic ends before the width and height, which must not be
// read then.
TEST(VideoFrame, HeaderAndSizeChecks) {
  const size_t picture = 320 * 240 * 4;
  struct {
    std::string bytes;
    bool usable;
    const char* what;
  } cases[] = {
      {frame(320, 240, picture), true, "a whole frame"},
      {frame(320, 240, picture + 100), true, "extra bytes are ignored"},
      {frame(320, 240, picture - 1), false, "one byte short"},
      {frame(640, 240, picture * 2), false, "640 wide"},
      {frame(320, 480, picture * 2), false, "480 high"},
      {frame(320, 240, picture, "PVIX"), false, "another magic"},
      {std::string("PVID"), false, "header only in part"},
      {std::string(), false, "empty"},
  };
  for (auto& c : cases) EXPECT_EQ(videoFrameUsable(c.bytes), c.usable) << c.what;
}

TEST(Dump, TheDescriptionHoldsBothEyesAndTheModelAsAJsonString) {
  v3 eyes[2] = {{-0.032f, 0.1f, 0.25f}, {0.032f, 0.1f, 0.25f}};
  EXPECT_EQ(dumpDescription(eyes, "video"),
            "{\"eyes\": [[-0.032000, 0.100000, 0.250000], [0.032000, 0.100000, 0.250000]], \"model\": "
            "\"video\"}\n");
  EXPECT_NE(dumpDescription(eyes, "na\"no\n").find("\"model\": \"na\\\"no\\n\"}"), std::string::npos);
}

// Only a regular file at the request path asks for a dump; it is taken by removing it. One that
// cannot be removed (a read-only directory, mounted here in this test's own namespace) is served
// once and said once, not dumped for on every frame.
TEST(Dump, OnlyARegularFileIsARequestAndAnUnremovableOneIsServedOnce) {
  DumpRequest r;
  const std::string path = scratch("dump.req");
  EXPECT_FALSE(takeDumpRequest(path, r)) << "nothing there";
  // The unary plus turns each lambda into a plain function pointer, giving the list a single
  // element type. The symlink names a path outside the scratch directory, and the link itself must
  // be judged, not what it leads to.
  for (auto make : {+[](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; },
                    +[](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; },
                    +[](const std::string& p) { return symlink("/etc/hostname", p.c_str()) == 0; }}) {
    ASSERT_TRUE(make(path));
    EXPECT_FALSE(takeDumpRequest(path, r));
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << "left where it was";
    ASSERT_EQ(remove(path.c_str()), 0);
  }
  ASSERT_TRUE(writeAtomic(path, ""));
  EXPECT_TRUE(takeDumpRequest(path, r));
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "taken";
  EXPECT_FALSE(takeDumpRequest(path, r));

  const std::string ro = scratch("ro");
  mkdir(ro.c_str(), 0755);
  // Mounting needs privileges. Without them the test is reported as skipped, though the checks
  // above have already run.
  if (mount("tmpfs", ro.c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  // The request has to be written before the remount, as nothing can be created on the file system
  // afterwards.
  ASSERT_TRUE(writeAtomic(ro + "/dump.req", ""));
  ASSERT_EQ(mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  testing::internal::CaptureStdout();
  int served = 0;
  // Each true adds 1, so five frames over the same leftover file must add up to 1. The same r is
  // passed each time, since it has to remember that this request was served.
  for (int frame = 0; frame < 5; frame++) served += takeDumpRequest(ro + "/dump.req", r);
  const std::string out = testing::internal::GetCapturedStdout();
  umount(ro.c_str());
  EXPECT_EQ(served, 1);
  EXPECT_EQ(out, "gizmod: cannot remove the dump request " + ro +
                     "/dump.req (Read-only file system); it is served once\n");
}
