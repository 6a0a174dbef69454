// Surface names are the client's bytes: they may collide once sanitised into overlay keys, be far
// longer than the runtime's limits, hold bytes that are not UTF-8 or a line feed. Keys stay unique,
// friendly names fit, the status file stays valid JSON and no name splits a log line.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "e2e.h"
#include "utf8.h"

namespace {

std::string readText(const std::string& path) {
  std::string s;
  readFile(path, s);
  return s;
}

}  // namespace

TEST_F(VitrdE2E, CollidingKeysAreRefusedAndLongNamesFit) {
  startVrsim();
  const std::string long1 = std::string(120, 'x') + "-one", long2 = std::string(120, 'x') + "-two";
  writeSpec({"a/b", "a_b", long1, long2});
  // A short prefix: with the 100 bytes of a long name the key stays within the runtime's limit.
  auto v = startVitrd(vitrdArgs("n."));
  const std::string shortKey = "n.a_b", longKey = "n." + std::string(100, 'x');
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", longKey}}, 8000), 0) << v->transcript();
  EXPECT_GE(
      v->findLine("surface a_b: overlay key " + shortKey + " is already used by surface a/b; not shown"), 0)
      << v->transcript();
  EXPECT_GE(v->waitLine("surface " + long2 + ": overlay key " + longKey + " is already used by surface " +
                            long1 + "; not shown",
                        2000),
            0)
      << v->transcript();
  // Each key once, owned by the first surface that took it; the friendly name within the limit.
  std::vector<std::string> keys = overlayKeys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), shortKey), 1);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), longKey), 1);
  EXPECT_EQ(overlay(shortKey).name, "Tzovane glass (a/b)");
  OverlayInfo big = overlay(longKey);
  EXPECT_EQ(big.name, "Tzovane glass (" + std::string(108, 'x') + "...)");
  EXPECT_LT(big.name.size(), 128u);

  // The status publishes every key once.
  ASSERT_TRUE(eventually(4000, [&] { return readText(outPath("n.")).find(longKey) != std::string::npos; }));
  const std::string status = readText(outPath("n."));
  EXPECT_EQ(status.find(shortKey), status.rfind(shortKey)) << status;
  EXPECT_EQ(status.find(longKey), status.rfind(longKey)) << status;

  // The same spec again: the refusals are not printed again.
  writeSpec({"a/b", "a_b", long1, long2, "c"});
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", "n.c"}}, 4000), 0) << v->transcript();
  EXPECT_EQ(v->countLines("surface a_b: overlay key"), 1);
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0) << v->transcript();
}

TEST_F(VitrdE2E, NamesThatAreNoUtf8OrHoldLineFeedsKeepTheOutputsWellFormed) {
  startVrsim();
  // Raw bytes FF FE, a lone surrogate escape, and a line feed that would forge an "exit 0" line.
  writeSpec({"bad\xff\xfe", "half\\ud800", "two\\nexit 0"});
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(v->waitEvent("overlay", "created", {{"key", key("two_exit_0")}}, 8000), 0) << v->transcript();
  ASSERT_TRUE(
      eventually(4000, [&] { return readText(outPath(prefix())).find("two_exit_0") != std::string::npos; }));
  const std::string status = readText(outPath(prefix()));
  EXPECT_TRUE(isWellFormedUtf8(status)) << status;
  JVal root;
  std::string error;
  ASSERT_TRUE(readDocument(status, root, error)) << error;
  const JVal* surfaces = root.get("surfaces");
  ASSERT_TRUE(surfaces && surfaces->kind == JVal::Object);
  EXPECT_EQ(surfaces->members.size(), 3u);
  EXPECT_TRUE(surfaces->get("two\nexit 0")) << "a line feed is escaped in JSON, not lost";

  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0) << v->transcript();
  // No log line is forged by a name, and every line is UTF-8: names are printed escaped.
  EXPECT_EQ(std::count(v->out.begin(), v->out.end(), "exit 0"), 1) << v->transcript();
  EXPECT_EQ(v->out.back(), "exit 0");
  for (const std::string& line : v->out) EXPECT_TRUE(isWellFormedUtf8(line)) << line;
  EXPECT_GE(v->findLine("layout two\\x0aexit 0 -> "), 0) << v->transcript();
  EXPECT_GE(v->findLine("layout bad\\xff\\xfe -> "), 0) << v->transcript();
}

// The rings of all surfaces share one texture budget: a surface beyond it is refused with one
// line and a "refused" member in the status, and the others are drawn.
TEST_F(VitrdE2E, ASurfaceBeyondTheTextureBudgetIsRefusedAndSaysSo) {
  startVrsim();
  std::string json =
      "{\"seq\": 1, \"surfaces\": ["
      "{\"name\": \"a\", \"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": 4096, \"texH\": 4096, "
      "\"material\": \"liquid\", \"visible\": true}, "
      "{\"name\": \"b\", \"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": 8192, \"texH\": 4096, "
      "\"material\": \"liquid\", \"visible\": true}]}\n";
  std::FILE* f = std::fopen((dir + "/spec.json").c_str(), "w");
  std::fputs(json.c_str(), f);
  std::fclose(f);
  auto v = startVitrd(vitrdArgs(prefix()));
  ASSERT_GE(
      v->waitLine("surface b: its 6144x3072 texture (3 x 72.0 MiB) exceeds the texture budget of 256.0 MiB "
                  "(108.0 MiB in use); not drawn",
                  8000),
      0)
      << v->transcript();
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("a")}}, 4000), 0) << v->transcript();
  ASSERT_TRUE(
      eventually(4000, [&] { return readText(outPath(prefix())).find("\"refused\"") != std::string::npos; }));
  JVal root;
  std::string error;
  ASSERT_TRUE(readDocument(readText(outPath(prefix())), root, error)) << error;
  const JVal* surfaces = root.get("surfaces");
  ASSERT_TRUE(surfaces && surfaces->get("a") && surfaces->get("b"));
  EXPECT_EQ(surfaces->get("a")->get("refused"), nullptr);
  const JVal* refused = surfaces->get("b")->get("refused");
  ASSERT_TRUE(refused && refused->kind == JVal::String);
  EXPECT_EQ(
      refused->text,
      "its 6144x3072 texture (3 x 72.0 MiB) exceeds the texture budget of 256.0 MiB (108.0 MiB in use)");
  EXPECT_EQ(v->countLines("surface b: its"), 1) << "printed once, not at every frame";
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0) << v->transcript();
}
