// vitrd's passthrough feed against vrsim's camera: live over mmap while the glass shows, the camera
// closed at once when it hides and opened once for each of the two shots after that, an absent
// camera reported once and recovered from, and the read() fallback.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include "e2e.h"

namespace {

class FeedE2E : public VitrdE2E {
 protected:
  // The fixture's arguments with the camera on.
  std::vector<std::string> feedArgs(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = vitrdArgs(prefix(), extra);
    args.erase(std::find(args.begin(), args.end(), "--no-feed"));
    return args;
  }

  JVal camera() {
    JVal doc;
    std::string error;
    readDocument(ctl({"camera"}), doc, error);
    return doc;
  }
  size_t readers() {
    JVal c = camera();
    const JVal* r = c.get("readers");
    return r ? r->items.size() : 0;
  }
  std::string streams() {
    JVal c = camera();
    const JVal* r = c.get("readers");
    return r && r->items.size() == 1 ? r->items[0].get("streams")->text : "";
  }

  // The feed text of the status file.
  std::string feedStatus() {
    std::ifstream in(outPath(prefix()));
    std::stringstream text;
    text << in.rdbuf();
    JVal doc;
    std::string error;
    if (!readDocument(text.str(), doc, error)) return "";
    const JVal* f = doc.get("feed");
    return f ? f->text : "";
  }
};

}  // namespace

TEST_F(FeedE2E, LiveOverMmapWhileShownClosedWhenHiddenAndOneOpeningPerShotAfterwards) {
  startVrsim();
  writeSpec({"main"});
  // Started hidden: the first idle shot is taken now, the next not for 20 s. Few room updates a
  // second: on llvmpipe each one's fill holds the loop for tens of milliseconds, which would count
  // against the close measured here.
  auto v = startVitrd(feedArgs({"--idle-hz", "0.05", "--feed-hz", "4"}));
  ASSERT_GE(
      v->waitLine("feed /dev/video99 1280x960 RGB24 via mmap (2 buffers), kept at 1/4, attached on demand",
                  8000),
      0)
      << v->transcript();
  ASSERT_TRUE(eventually(3000, [&] { return readers() == 0; }));

  ctlOk({"dashboard", "on"});
  ASSERT_TRUE(eventually(5000, [&] { return feedStatus() == "live mmap x2"; })) << feedStatus();
  EXPECT_EQ(streams(), "mmap x2");
  double opens = camera().num("opens", 0);

  // The close is timed from the loop's seeing the dashboard hidden (its line): the iteration in
  // progress when it hides may be a glass frame, which on a loaded llvmpipe alone can take longer
  // than the whole 100 ms; on the headset's GPU it takes a few milliseconds.
  ctlOk({"dashboard", "off"});
  long long hidden = monoMs();
  ASSERT_GE(v->waitLine("dashboard hidden", 2000), 0) << v->transcript();
  long long seen = monoMs();
  long long closedBy = -1;
  while (monoMs() - hidden < 1000) {
    if (readers() == 0) {
      closedBy = monoMs() - seen;  // at most: the close came before this answer
      break;
    }
  }
  EXPECT_GE(closedBy, 0) << "still open a second after hiding";
  EXPECT_LE(closedBy, 100);

  // The shots 0.6 s and 2 s after hiding open the camera once each.
  std::vector<long long> openedAt;
  while (monoMs() - hidden < 2700) {
    double now = camera().num("opens", 0);
    if (now > opens) {
      openedAt.push_back(monoMs() - hidden);
      opens = now;
    }
  }
  ASSERT_EQ(openedAt.size(), 2u) << v->transcript();
  EXPECT_GE(openedAt[0], 550);
  EXPECT_LE(openedAt[0], 1300);
  EXPECT_GE(openedAt[1], 1950);
  EXPECT_TRUE(eventually(1500, [&] { return readers() == 0; })) << "a shot closes the camera again";
  EXPECT_EQ(feedStatus().rfind("live", 0), std::string::npos);

  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
  EXPECT_EQ(v->countLines("feed unavailable"), 0) << v->transcript();
}

TEST_F(FeedE2E, AnAbsentCameraIsReportedOnceAndTheFeedRecoversWhenItReturns) {
  startVrsim();
  ctlOk({"camera", "--absent"});
  ctlOk({"dashboard", "on"});
  writeSpec({"main"});
  auto v = startVitrd(feedArgs());
  const std::string line =
      "feed unavailable (open /dev/video99: No such file or directory); retrying every 5 s, the room map "
      "keeps its "
      "last state";
  ASSERT_GE(
      v->waitEvent("room", "feed_failed", {{"error", "open /dev/video99: No such file or directory"}}, 8000),
      0)
      << v->transcript();
  EXPECT_GE(v->waitLine(line, 2000), 0) << "the line as written";
  ASSERT_TRUE(eventually(4000, [&] {
    return feedStatus() == "failed: open /dev/video99: No such file or directory";
  })) << feedStatus();
  // The retry 5 s later fails the same way: still one line.
  double opensBefore = camera().num("opens", 0);
  v->pump(5600);
  EXPECT_EQ(v->countLines("feed unavailable"), 1) << v->transcript();
  EXPECT_EQ(camera().num("opens", 0), opensBefore);

  ctlOk({"camera", "--present"});
  long long back = monoMs();
  EXPECT_TRUE(eventually(5500, [&] { return streams() == "mmap x2"; })) << v->transcript();
  EXPECT_LE(monoMs() - back, 5500);
  EXPECT_TRUE(eventually(4000, [&] { return feedStatus() == "live mmap x2"; })) << feedStatus();
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(FeedE2E, ACameraWithoutMemoryMappedStreamingGivesALiveReadFeed) {
  startVrsim();
  ctlOk({"camera", "--no-mmap", "STREAMON"});
  ctlOk({"dashboard", "on"});
  writeSpec({"main"});
  auto v = startVitrd(feedArgs());
  ASSERT_GE(v->waitLine("feed mmap streaming failed (STREAMON: Invalid argument); using read()", 8000), 0)
      << v->transcript();
  EXPECT_GE(v->waitLine("feed /dev/video99 1280x960 RGB24 via read(), kept at 1/4, attached on demand", 2000),
            0)
      << v->transcript();
  ASSERT_TRUE(eventually(5000, [&] { return feedStatus() == "live read"; })) << feedStatus();
  EXPECT_EQ(streams(), "read");
  double delivered = camera().get("readers")->items[0].num("delivered", 0);
  EXPECT_TRUE(eventually(2000, [&] {
    JVal c = camera();
    const JVal* r = c.get("readers");
    return r && r->items.size() == 1 && r->items[0].num("delivered", 0) > delivered + 5;
  }));
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

// A camera that opens and streams but delivers nothing, or only black frames, is not "live": after
// 2 s without a frame the status says "stalled" or "black", and a good camera is live again.
TEST_F(FeedE2E, AStalledOrBlackCameraIsSaidSoInsteadOfLive) {
  startVrsim();
  writeSpec({"main"});
  auto v = startVitrd(feedArgs({"--idle-hz", "0", "--feed-hz", "4"}));
  struct {
    std::vector<std::string> fault;
    const char* feed;
  } cases[] = {{{"--stall"}, "stalled"}, {{"--normal", "--black"}, "black"}, {{"--normal"}, "live mmap x2"}};
  for (const auto& c : cases) {
    // Faults take effect at the next opening: the camera is closed while the dashboard is hidden.
    ASSERT_TRUE(eventually(5000, [&] { return readers() == 0; })) << c.feed;
    std::vector<std::string> args = {"camera"};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    ctlOk(args);
    ctlOk({"dashboard", "on"});
    EXPECT_TRUE(eventually(15000, [&] { return feedStatus() == c.feed; })) << c.feed << ": " << feedStatus();
    ctlOk({"dashboard", "off"});
  }
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}
