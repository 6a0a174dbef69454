// Relative links and pictures of the README and docs/ name files that exist, and anchors name
// headings of the page they point into.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doc_links.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary tree with one page and one picture to link to. The page repeats
// a heading and has one with a code span, for the anchor cases.
struct Pages : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X's in place with the name it made.
    char tmpl[] = "/tmp/tzo-docs-links.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::create_directories(dir / "docs");
    write("docs/page.md", "# The page\n\n## `vrsim ctl` commands\n\n## Two builds\n\n## Two builds\n");
    write("docs/picture.png", "png");
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  // Overwrites README.md on each call, so one case's links never carry over into the next.
  std::vector<std::string> check(const std::string& text) {
    write("README.md", text);
    return brokenLinks((dir / "README.md").string());
  }
};

}  // namespace

// Backticks, colons and apostrophes vanish without leaving a dash, while an underscore stays.
TEST(HeadingAnchor, IsGithubs) {
  EXPECT_EQ(headingAnchor("What vitrd draws"), "what-vitrd-draws");
  EXPECT_EQ(headingAnchor("`vrsim ctl` commands"), "vrsim-ctl-commands");
  EXPECT_EQ(headingAnchor("Seeing it in 3D: gizmod_view"), "seeing-it-in-3d-gizmod_view");
  EXPECT_EQ(headingAnchor("The runtime's socket"), "the-runtimes-socket");
}

// Every case states how many lines brokenLinks should return, so the zero cases guard against
// false alarms: a second heading of the same name, links with a scheme, and code in spans, blocks
// and indented blocks.
TEST_F(Pages, BrokenLinksAndMissingPicturesAreFoundAndNothingElse) {
  struct {
    const char* text;
    size_t broken;
  } cases[] = {
      {"[page](docs/page.md) and ![a picture](docs/picture.png)", 0},
      {"[gone](docs/gone.md)", 1},
      {"![a missing picture](docs/missing.png)", 1},
      {"![a picture whose description\nruns over two lines](docs/missing.png)", 1},
      {"<img src=\"docs/missing.png\" alt=\"x\" width=\"260\"> <img src=\"docs/picture.png\" alt=\"y\">", 1},
      {"[heading](docs/page.md#vrsim-ctl-commands), [second of two](docs/page.md#two-builds-1)", 0},
      {"[no heading](docs/page.md#not-there)", 1},
      {"[here](#top) on a page without that heading", 1},
      {"[web](https://example.com/x.md) [mail](mailto:a@b)", 0},
      {"`[in code](docs/gone.md)`\n\n```\n[in a block](docs/gone.md)\n```\n", 0},
      {"   ```\n   ![indented block](docs/gone.png)\n   ```\n", 0},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> broken = check(c.text);
    EXPECT_EQ(broken.size(), c.broken) << c.text << (broken.empty() ? "" : "\n" + broken[0]);
  }
  // The table only counts, so this pins the wording of one line.
  EXPECT_EQ(check("[gone](docs/gone.md)")[0], (dir / "README.md").string() + ": docs/gone.md: no such file");
}

TEST(ProjectDocs, EveryLinkAndPictureIsThere) {
  std::vector<std::string> pages = {TZO_SOURCE_DIR "/README.md"};
  // Looks at the files directly in docs; the iterator does not go into subdirectories.
  for (const auto& e : fs::directory_iterator(TZO_SOURCE_DIR "/docs"))
    if (e.path().extension() == ".md") pages.push_back(e.path().string());
  // Without at least one page from docs, the loop below would pass having checked little.
  ASSERT_GT(pages.size(), 1u);
  // ADD_FAILURE does not stop the test, so one run lists every broken link of all pages.
  for (const std::string& page : pages)
    for (const std::string& broken : brokenLinks(page)) ADD_FAILURE() << broken;
}
