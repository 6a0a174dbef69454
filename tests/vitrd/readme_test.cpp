// The documentation describes what exists: the README's walkthrough runs as written, the exit codes
// of `vrsim ctl` are the ones docs/vrsim.md gives, and every option the parser takes is documented
// in the help text or docs/running.md.
#include <csignal>
#include <regex>
#include <set>
#include <string>

#include "e2e.h"

namespace {

// A page of the documentation, by its path in the source tree.
std::string page(const char* path) {
  std::string s;
  readFile(std::string(TZO_SOURCE_DIR "/") + path, s);
  return s;
}

// The lines between `from` and `to` of a page.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
  size_t a = text.find(from);
  if (a == std::string::npos) return "";
  size_t b = text.find(to, a);
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
  for (char c : line + " ") {
    if (c != ' ') {
      w += c;
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

}  // namespace

// The README's walkthrough starts a daemon with the command it shows, and its capture then works.
TEST_F(VitrdE2E, TheWalkthroughsCaptureWorksAsWritten) {
  const std::string step2 = section(page("README.md"), "2. Start a daemon", "3. Look at");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(step2, m, std::regex("\n *(build/vitrd/vitrd[^\n]*)\n"))) << step2;
  std::vector<std::string> argv = words(m[1].str());
  argv.erase(argv.begin());
  startVrsim();
  auto v = startVitrd(argv);
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", "vitrd.main"}}, 8000), 0) << v->transcript();
  int code = -1;
  std::string out = ctl({"capture", "vitrd.main", dir + "/main.png"}, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(access((dir + "/main.png").c_str(), R_OK), 0);
  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(VitrdE2E, CtlExitCodesAreTheDocumentedOnes) {
  startVrsim();
  struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"state"}, 0},
      {{}, 2},                         // no command
      {{"capture", "vitrd.main"}, 2},  // capture without FILE
      {{"head", "abc"}, 1},            // wrong arguments: the runtime gives the usage
      {{"frobnicate"}, 1},             // a command the runtime does not know
      {{"vanish", "no.such.key"}, 1},  // a refused request
  };
  for (auto& c : cases) {
    int code = -1;
    ctl(c.args, &code);
    EXPECT_EQ(code, c.code) << (c.args.empty() ? "(none)" : c.args[0]);
  }
  std::vector<std::string> argv = {vrsimPath(), "ctl", "--socket"};
  int code = -1;
  runCommand(argv, code);
  EXPECT_EQ(code, 2) << "--socket without a path";
  EXPECT_NE(page("docs/vrsim.md").find("Exit 2 is for a command line `ctl` cannot send at all"),
            std::string::npos);
}

// Every option name the parser's tables hold is in the help text or, where the help leaves it out,
// in the page on running the daemons.
TEST(Readme, EveryVitrdOptionIsDocumented) {
  std::string source, help;
  ASSERT_TRUE(readFile(TZO_SOURCE_DIR "/vitrd/state/options.cpp", source));
  ASSERT_TRUE(readFile(TZO_SOURCE_DIR "/tests/fixtures/vitrd-help.txt", help));
  const std::string text = page("docs/running.md");
  EXPECT_NE(text.find("`vitrd --help`"), std::string::npos) << "running.md points to the help text";
  std::set<std::string> names;
  std::regex option("\\{\"(--[a-z-]+)\"");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), option); it != std::sregex_iterator();
       ++it)
    names.insert((*it)[1].str());
  ASSERT_GT(names.size(), 20u);
  for (const std::string& n : names) {
    const bool inHelp = help.find("  " + n + " ") != std::string::npos;
    EXPECT_TRUE(inHelp || text.find("`" + n) != std::string::npos) << n;
  }
}
