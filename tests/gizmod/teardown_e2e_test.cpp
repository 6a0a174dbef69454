// gizmod's teardown leaves nothing behind: GL objects alive as the context goes are "gl leak" lines
// (test builds), and the checked build looks, once everything is released, for descriptors the
// process did not have at start and mappings of target memory ("teardown left" lines, exit code 1).
#include <signal.h>

#include <thread>

#include "gizmod_e2e.h"

namespace {

std::string checkedPath() { return std::string(TZO_BINARY_DIR) + "/tests/gizmod/gizmod_checked"; }

struct Teardown : GizmodE2E {
  std::unique_ptr<Proc> startChecked() {
    auto p = std::make_unique<Proc>();
    std::vector<std::string> argv = {checkedPath()};
    for (const std::string& a : gizmodArgs()) argv.push_back(a);
    EXPECT_TRUE(p->start(argv, {"VRSIM_SOCKET=" + socket}));
    return p;
  }
  void expectNothingLeft(Proc& g) {
    EXPECT_LT(g.findLine("teardown left"), 0) << g.transcript();
    EXPECT_LT(g.findLine("gl leak: "), 0) << g.transcript();
  }
};

}  // namespace

TEST_F(Teardown, AfterFramesARelayoutAndVideoTheShutDownReleasesEverything) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  writeDeviceSpec("{\"open\": true}");
  auto g = startChecked();
  ASSERT_GE(g->waitEvent("gizmod", "layout", {}, 10000), 0) << g->transcript();
  ASSERT_TRUE(eventually(10000, [&] { return submits() > 0; })) << g->transcript();
  // A second layout: the first ring and multisampled framebuffer give way to new ones.
  writeDeviceSpec("{\"open\": true, \"scale\": 1.0}");
  ASSERT_GE(g->waitLine("layout 2112x848", 10000), 0) << g->transcript();
  const int64_t after = submits();
  ASSERT_TRUE(eventually(10000, [&] { return submits() > after; })) << g->transcript();
  g->signal(SIGTERM);
  EXPECT_EQ(exitCode(*g), 0) << g->transcript();
  expectNothingLeft(*g);
}

TEST_F(Teardown, AStartUpThatFailsAtTheOverlayReleasesWhatCameBefore) {
  startVrsim();
  writeDeviceSpec("{}");
  ctlOk({"fail", "create", "VROverlayError_RequestFailed", "1"});
  auto g = startChecked();
  EXPECT_EQ(exitCode(*g), 75) << g->transcript();
  EXPECT_GE(g->findLine("CreateOverlay(gizmod.pod) failed"), 0) << g->transcript();
  expectNothingLeft(*g);
}

TEST_F(Teardown, ARefusedImportEndsTheLoopWithNothingLeft) {
  startVrsim();
  writeDeviceSpec("{}");
  ctlOk({"fail", "import", "zero", "2"});  // the second of the ring's three
  auto g = startChecked();
  EXPECT_EQ(exitCode(*g), 75) << g->transcript();
  EXPECT_GE(g->findLine("ImportDmabuf failed"), 0) << g->transcript();
  expectNothingLeft(*g);
}
