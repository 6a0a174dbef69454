// The README's gizmod walkthroughs run as written: the commands of its "Against vrsim" block start
// the daemon and the video writer and capture the overlay, and the "See it in 3D" block's commands
// turn a dump into the three pictures it names. Paths under build/ are this build's; every other word is
// the README's own.
#include <sys/stat.h>

#include <csignal>
#include <sstream>

#include "gizmod_e2e.h"

namespace {

// The lines of the first fenced block after `heading` (indented or not, as in a numbered step),
// comments, the indentation and a trailing "&" removed.
std::vector<std::string> commandsAfter(const std::string& text, const std::string& heading) {
  std::vector<std::string> lines;
  size_t at = text.find(heading);
  if (at == std::string::npos) return lines;
  size_t open = text.find("```\n", at);
  if (open == std::string::npos) return lines;
  size_t close = text.find("```", open + 4);
  if (close == std::string::npos) return lines;
  std::istringstream block(text.substr(open + 4, close - open - 4));
  for (std::string line; std::getline(block, line);) {
    line.erase(0, line.find_first_not_of(' '));
    size_t hash = line.find(" #");
    if (hash != std::string::npos) line.erase(hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '&')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The words of a command line, with "build/" at the start of a word standing for this build.
std::vector<std::string> argvOf(const std::string& line) {
  std::vector<std::string> argv;
  std::istringstream words(line);
  for (std::string w; words >> w;) {
    if (w.rfind("build/", 0) == 0) w = std::string(TZO_BINARY_DIR) + w.substr(5);
    argv.push_back(w);
  }
  return argv;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST_F(GizmodE2E, TheReadmeWalkthroughsRunAsWritten) {
  std::string readme;
  ASSERT_TRUE(readFile(TZO_SOURCE_DIR "/README.md", readme));
  const std::vector<std::string> run = commandsAfter(readme, "Against vrsim, from a build");
  ASSERT_EQ(run.size(), 6u) << "the walkthrough changed: update this test with it";
  ASSERT_EQ(run[0], "build/sim/vrsim/vrsim run");
  startVrsim();  // on the test's own socket, which the steps below are given through VRSIM_SOCKET
  const std::string socketEnv = "VRSIM_SOCKET=" + socket;
  auto sh = [&](const std::string& line) {
    int code = -1;
    runCommand({"/bin/sh", "-c", line}, code, 10000, {socketEnv});
    return code;
  };
  int code = -1;
  runCommand(argvOf(run[1]), code, 10000, {socketEnv});
  ASSERT_EQ(code, 0) << run[1];
  ASSERT_EQ(sh(run[2]), 0) << run[2];

  const std::vector<std::string> daemon = argvOf(run[3]);
  ASSERT_EQ(daemon[0], gizmodPath()) << run[3];
  Proc g;
  ASSERT_TRUE(g.start(daemon, {socketEnv}));
  const std::vector<std::string> video = argvOf(run[4]);
  ASSERT_EQ(video[0], videoToolPath()) << run[4];
  Proc v;
  ASSERT_TRUE(v.start(video, {socketEnv}));
  out = "/dev/shm/tzo/gizmod-out.json";  // the default, as the README runs it
  ASSERT_TRUE(eventually(30000, [&] { return status().frames > 0; })) << g.transcript();
  std::vector<std::string> capture = argvOf(run[5]);
  ASSERT_GE(capture.size(), 2u);
  capture.back() = dir + "/" + capture.back();
  std::string said = runCommand(capture, code, 10000, {socketEnv});
  EXPECT_EQ(code, 0) << run[5] << "\n" << said;
  EXPECT_TRUE(fileExists(capture.back()));

  const std::vector<std::string> view = commandsAfter(readme, "5. See it in 3D");
  ASSERT_EQ(view.size(), 3u) << "the walkthrough changed: update this test with it";
  ASSERT_EQ(sh(view[0]), 0) << view[0];
  EXPECT_TRUE(eventually(30000, [] {
    return !fileExists("/tmp/tzo/gizmod-dump.req") && fileExists("/tmp/tzo/gizmod-dump.json");
  })) << g.transcript();
  std::vector<std::string> viewer = argvOf(view[1]);
  viewer.back() = dir + "/" + viewer.back();
  said = runCommand(viewer, code, 60000, {socketEnv});
  EXPECT_EQ(code, 0) << view[1] << "\n" << said;
  // The third line is the viewer's own output, prefix and all.
  for (const char* eye : {"left", "right", "pair"}) {
    const std::string name = "view-" + std::string(eye) + ".png";
    EXPECT_NE(view[2].find(name), std::string::npos) << view[2];
    EXPECT_NE(said.find("wrote " + viewer.back() + "-" + eye + ".png"), std::string::npos) << said;
    EXPECT_TRUE(fileExists(viewer.back() + "-" + eye + ".png")) << eye;
  }
  g.signal(SIGTERM);
  EXPECT_TRUE(g.waitExit(10000));
  EXPECT_EQ(g.status, 0) << g.transcript();
}
