// vitrd following its spec file against vrsim: writing, rewriting, replacing by rename, deleting and
// recreating the file and its directory; refused documents; the lines of an application; and the
// status file of the demo spec, including its final write at shutdown.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "e2e.h"

namespace {

// A small surface (48 x 27 texture) with `extra` members appended to its object.
std::string surfaceJson(const std::string& name, const std::string& extra = "") {
  return "{\"name\": \"" + name +
         "\", \"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": 64, \"texH\": 36, \"material\": \"liquid\"" +
         extra + "}";
}

std::string specJson(int seq, const std::vector<std::string>& surfaces) {
  std::string s = "{\"seq\": " + std::to_string(seq) + ", \"surfaces\": [";
  for (size_t i = 0; i < surfaces.size(); i++) s += (i ? ", " : "") + surfaces[i];
  return s + "]}\n";
}

void writeInPlace(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// As the client does it: a temporary file moved over the spec.
void replace(const std::string& path, const std::string& text) {
  writeInPlace(path + ".new", text);
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  for (const std::string& k : keys)
    if (k == key) return true;
  return false;
}

std::string fileText(const std::string& path) {
  std::string text;
  readFile(path, text);
  return text;
}

struct SpecWatch : VitrdE2E {
  std::string specDir, spec;

  void SetUp() override {
    VitrdE2E::SetUp();
    specDir = dir + "/specdir";
    spec = specDir + "/vitrd.json";
    mkdir(specDir.c_str(), 0755);
  }

  std::unique_ptr<Proc> start() {
    // The dashboard stays hidden: a frame is drawn (and submitted) only when a spec was applied.
    return startVitrd(vitrdArgs(prefix(), {"--spec", spec, "--dash", "off"}));
  }
  int64_t submits(const std::string& surface) { return overlay(key(surface)).submits; }
  // Waits until `surface` was submitted more than `before` times.
  bool submittedAfter(const std::string& surface, int64_t before) {
    return eventually(3000, [&] { return submits(surface) > before; });
  }
  bool statusHas(const std::string& text, int ms = 3000) {
    return eventually(ms, [&] { return fileText(outPath(prefix())).find(text) != std::string::npos; });
  }
};

TEST_F(SpecWatch, EveryWayOfChangingTheFileIsFollowed) {
  startVrsim();
  auto v = start();
  // Without a spec the first status file comes with the loop's two-second period, after a start-up
  // that compiles every program: on a loaded machine that takes several seconds.
  ASSERT_TRUE(statusHas("\"surfaces\": {}}\n", 15000)) << "no spec yet\n" << v->transcript();
  EXPECT_NE(fileText(outPath(prefix())).find("{\"seq\": 0, "), std::string::npos);

  // Written for the first time.
  writeInPlace(spec, specJson(1, {surfaceJson("a")}));
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", key("a")}}, 3000), 0) << v->transcript();
  ASSERT_TRUE(submittedAfter("a", 0)) << v->transcript();
  EXPECT_TRUE(statusHas("{\"seq\": 1, "));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int64_t settled = submits("a");

  // Untouched: nothing is applied, so nothing is drawn.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(submits("a"), settled) << "applied without a change";

  // Rewritten with the same bytes: a new modification time, so it is applied (and drawn) again.
  writeInPlace(spec, specJson(1, {surfaceJson("a")}));
  EXPECT_TRUE(submittedAfter("a", settled)) << "identical bytes were not applied again";

  // Replaced by rename with another surface: the old one goes with its overlay.
  replace(spec, specJson(2, {surfaceJson("b")}));
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", key("b")}}, 3000), 0) << v->transcript();
  EXPECT_GE(v->findLine("surface a removed"), 0);
  EXPECT_GE(findEvent(v->events, "spec", "surface_removed", {{"name", "a"}}), 0);
  EXPECT_FALSE(contains(overlayKeys(), key("a")));

  // Deleted: the spec in force stays.
  unlink(spec.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_LT(v->findLine("surface b removed"), 0);
  EXPECT_TRUE(contains(overlayKeys(), key("b")));

  // Recreated.
  writeInPlace(spec, specJson(3, {surfaceJson("a")}));
  ASSERT_TRUE(eventually(3000, [&] {
    v->pump(0);
    return v->countLines("created overlay " + key("a")) == 2;
  })) << v->transcript();
  EXPECT_GE(v->findLine("surface b removed"), 0);

  // The directory deleted and made again: the file in it is followed as before.
  ASSERT_EQ(std::system(("rm -rf " + specDir).c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(mkdir(specDir.c_str(), 0755), 0);
  replace(spec, specJson(4, {surfaceJson("c")}));
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", key("c")}}, 3000), 0) << v->transcript();
  EXPECT_TRUE(statusHas("{\"seq\": 4, "));

  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(SpecWatch, ARefusedDocumentPrintsOnceAndKeepsThePreviousSpec) {
  startVrsim();
  auto v = start();
  replace(spec, specJson(1, {surfaceJson("a")}));
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", key("a")}}, 8000), 0) << v->transcript();
  ASSERT_TRUE(statusHas("{\"seq\": 1, "));

  const std::string notObject = spec + ": spec is not an object (keeping the previous spec)";
  replace(spec, "[1, 2]\n");
  ASSERT_GE(v->waitLine(notObject, 3000), 0) << v->transcript();
  EXPECT_GE(v->waitEvent("spec", "refused", {{"path", spec}, {"error", "spec is not an object"}}, 3000), 0);
  // Read again at every check until it changes, but reported once.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  v->pump(0);
  EXPECT_EQ(v->countLines(notObject), 1);
  EXPECT_LT(v->findLine("surface a removed"), 0);
  EXPECT_TRUE(contains(overlayKeys(), key("a")));
  EXPECT_NE(fileText(outPath(prefix())).find("{\"seq\": 1, "), std::string::npos);

  replace(spec, "{\"seq\": 9, \"surfaces\": [\n");
  ASSERT_GE(v->waitLine(spec + ": JSON error at byte ", 3000), 0) << v->transcript();
  replace(spec, "[1, 2]\n");
  ASSERT_TRUE(eventually(3000, [&] {
    v->pump(0);
    return v->countLines(notObject) == 2;
  })) << "a message that differs from the last one is printed\n"
      << v->transcript();

  replace(spec, specJson(2, {surfaceJson("b")}));
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", key("b")}}, 3000), 0) << v->transcript();
  replace(spec, "[1, 2]\n");
  ASSERT_TRUE(eventually(3000, [&] {
    v->pump(0);
    return v->countLines(notObject) == 3;
  })) << "after a good spec the same refusal is news again\n"
      << v->transcript();
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(SpecWatch, DroppedPlatesArePrintedOncePerChangeAndPublished) {
  auto plates = [](int n) {
    std::string s = ", \"plates\": [";
    for (int i = 0; i < n; i++)
      s += (i ? ", " : "") + std::string("{\"id\": \"p") + std::to_string(i) + "\", \"x\": 0, \"y\": 0, \"w\": 10, \"h\": 10}";
    return s + "]";
  };
  startVrsim();
  auto v = start();
  const std::string line = "surface a: 2 plates not drawn (more than 32, or outside the texture)";
  replace(spec, specJson(1, {surfaceJson("a", plates(34))}));
  ASSERT_GE(v->waitLine(line, 8000), 0) << v->transcript();
  // The plates' first frame compiles the glass program: seconds on a busy machine's llvmpipe.
  ASSERT_TRUE(statusHas("\"droppedPlates\": [\"p32\", \"p33\"], ", 30000));
  std::string status = fileText(outPath(prefix()));
  EXPECT_NE(status.find("\"plates\": [\"p0\", \"p1\", "), std::string::npos) << status;
  EXPECT_NE(status.find("\"p31\"], \"droppedPlates\""), std::string::npos) << status;
  EXPECT_NE(status.find("\"counts\": {\"shapes\": 0, \"plates\": 32, \"slabs\": 0, \"holes\": 0, \"dropped\": 0, "
                        "\"droppedPlates\": 2}"),
            std::string::npos)
      << status;

  // The same refused plates again: no second line.
  replace(spec, specJson(2, {surfaceJson("a", plates(34))}));
  ASSERT_TRUE(statusHas("{\"seq\": 2, "));
  v->pump(0);
  EXPECT_EQ(v->countLines(line), 1);

  replace(spec, specJson(3, {surfaceJson("a", plates(35))}));
  ASSERT_GE(v->waitLine("surface a: 3 plates not drawn (more than 32, or outside the texture)", 3000), 0)
      << v->transcript();
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(SpecWatch, TheDemoSpecsStatusFileAndItsFinalWrite) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  const std::string out = "/dev/shm/tzo/vitrd-out.json";
  auto v = startVitrd({"--demo", "--no-feed", "--spec", spec});
  ASSERT_GE(v->waitLine("using the built-in demo spec", 8000), 0) << v->transcript();
  // The first frame draws the whole demo and compiles the glass program on llvmpipe.
  ASSERT_TRUE(eventually(30000, [&] { return fileText(out).find("\"geometry\": \"steam\"") != std::string::npos; }))
      << v->transcript();

  // With the demo option the spec file is never read.
  replace(spec, specJson(7, {surfaceJson("other")}));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  v->pump(0);
  EXPECT_LT(v->findLine("created overlay vitrd.other"), 0);
  EXPECT_LT(v->findLine("surface main removed"), 0);

  std::string text = fileText(out);
  JVal root;
  std::string error;
  ASSERT_TRUE(readDocument(text, root, error)) << error << "\n" << text;
  EXPECT_EQ(root.num("seq", -1), 1);
  EXPECT_EQ(root.num("pid", -1), v->pid);
  EXPECT_EQ(root.num("version", -1), 3);
  EXPECT_TRUE(root.get("healthy")->boolean);
  EXPECT_TRUE(root.get("dashboard")->boolean);
  EXPECT_EQ(root.get("feed")->text, "off");
  EXPECT_EQ(root.get("exiting"), nullptr);

  EXPECT_NE(text.find(", \"version\": 3, \"caps\": [\"plates\", \"holes\", \"tint\", \"masks\", \"coverDz\", "
                      "\"none\", \"offset\", \"dim\", \"scaleFrom\", \"unitM\", \"roomDim\", \"dimSlab\", "
                      "\"holeEdges\", \"morph\", \"appearAt\", \"armed\", \"exitAt\", \"tune\", \"stereo\"], "
                      "\"tune\": {\"dial\": 0.500, \"refract\": 1.000, \"frost\": 1.000, \"light\": 1.000, "
                      "\"hueK\": 0.000}, \"last_submit_s\": "),
            std::string::npos)
      << text;
  // The wearer stands 1.43 m in front of the main window, looking at its centre.
  const std::string head =
      ", \"room_updates\": 0, \"feed\": \"off\", \"surfaces\": {\"main\": {\"key\": \"vitrd.main\", \"texW\": 1440, "
      "\"texH\": 1632, \"backdrop\": [0, 0, 1.000000, 0.496324], \"backdropScale\": 0.750000, \"cover\": 1, "
      "\"view\": {\"offDeg\": 0.0, \"distM\": 1.43}, \"geometry\": \"steam\", \"slabs\": {";
  EXPECT_NE(text.find(head), std::string::npos) << text;
  const std::string tail =
      "}, \"plates\": [], \"counts\": {\"shapes\": 1, \"plates\": 0, \"slabs\": 3, \"holes\": 0, \"dropped\": 0, "
      "\"droppedPlates\": 0}}}}\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  // Three slab cells, each inside the atlas rows below the backdrop (rows 812..1632 of 1632).
  const JVal* slabs = root.get("surfaces")->get("main")->get("slabs");
  ASSERT_NE(slabs, nullptr);
  EXPECT_EQ(slabs->members.size(), 3u);
  for (const char* id : {"hdr-back", "tabs", "play"}) {
    const JVal* c = slabs->get(id);
    ASSERT_TRUE(c && c->items.size() == 4) << id;
    EXPECT_GE(c->items[0].number, 0) << id;
    EXPECT_LE(c->items[2].number, 1) << id;
    EXPECT_LT(c->items[0].number, c->items[2].number) << id;
    EXPECT_GE(c->items[1].number, 812.0 / 1632 - 1e-6) << id;
    EXPECT_LE(c->items[3].number, 1) << id;
    EXPECT_LT(c->items[1].number, c->items[3].number) << id;
  }

  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
  std::string last = fileText(out);
  EXPECT_NE(last.find("\"healthy\": false, \"fps\": 0.0, "), std::string::npos) << last;
  EXPECT_NE(last.find(", \"feed\": \"off\", \"exiting\": true, \"surfaces\": {\"main\": "), std::string::npos) << last;
  EXPECT_EQ(last.back(), '\n');
}

}  // namespace
