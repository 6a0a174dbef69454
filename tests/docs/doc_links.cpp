/*
 * Checks a Markdown page's relative links and pictures against the files on disk. Targets are
 * gathered from the page's text with code removed, links first and then pictures, and the report
 * keeps that order. Each is resolved from the page's own folder, and a fragment is looked up among
 * the anchors built from the linked page's headings.
 */
#include "doc_links.h"

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "json.h"

using namespace tzo;

namespace fs = std::filesystem;

namespace {

// The page without its fenced blocks, where link and heading syntax is only text.
std::string unfenced(const std::string& page) {
  std::istringstream in(page);
  std::string out;
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    size_t first = line.find_first_not_of(' ');
    // A line such as "```cpp" counts too, at any indent of spaces, and flips the state; the fence
    // itself becomes an empty line.
    if (first != std::string::npos && line.compare(first, 3, "```") == 0) {
      fenced = !fenced;
      out += '\n';
      continue;
    }
    if (!fenced) out += line;
    out += '\n';
  }
  return out;
}

// Also without code spans.
std::string proseOf(const std::string& page) {
  // Fences go first, since their backticks would otherwise pair up as code spans.
  return std::regex_replace(unfenced(page), std::regex("`[^`]*`"), "");
}

// A heading may name code, as "### `vrsim ctl` commands": its anchor keeps the code's words.

std::set<std::string> anchorsOf(const std::string& page) {
  std::set<std::string> anchors;
  std::istringstream in(unfenced(page));
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, std::regex("#{1,6} +(.*)"))) continue;
    const std::string base = headingAnchor(m[1].str());
    std::string anchor = base;
    // Repeated headings get a counter: three headings "Setup" give setup, setup-1 and setup-2.
    for (int n = 1; anchors.count(anchor); n++) anchor = base + "-" + std::to_string(n);
    anchors.insert(anchor);
  }
  return anchors;
}

}  // namespace

std::string headingAnchor(const std::string& heading) {
  std::string out;
  // Unsigned, because isalnum and tolower are undefined for negative values. "`vrsim ctl`
  // commands" becomes vrsim-ctl-commands.
  for (unsigned char c : heading) {
    if (std::isalnum(c) || c == '-' || c == '_')
      out += char(std::tolower(c));
    else if (c == ' ')
      out += '-';
  }
  return out;
}

std::vector<std::string> brokenLinks(const std::string& path) {
  std::vector<std::string> broken;
  std::string page;
  if (!readFile(path, page)) return {path + ": cannot be read"};
  const std::string prose = proseOf(page);
  std::vector<std::string> targets;
  // Group 1 is the target up to a space or ')'; an optional quoted title is matched but dropped.
  const std::regex link("\\]\\(([^)\\s]+)(\\s+\"[^\"]*\")?\\)");
  const std::regex picture("<img[^>]*\\ssrc=\"([^\"]+)\"");
  for (const std::regex* r : {&link, &picture})
    for (auto it = std::sregex_iterator(prose.begin(), prose.end(), *r); it != std::sregex_iterator(); ++it)
      targets.push_back((*it)[1].str());
  const fs::path dir = fs::path(path).parent_path();
  for (const std::string& target : targets) {
    if (std::regex_search(target, std::regex("^[a-zA-Z][a-zA-Z0-9+.-]*:"))) continue;
    const size_t hash = target.find('#');
    const std::string file = target.substr(0, hash);
    // "#setup" has an empty file part and means this page itself.
    const fs::path resolved = file.empty() ? fs::path(path) : dir / file;
    // With an error code the check returns false instead of throwing, so a failed lookup is
    // reported as a missing file.
    std::error_code ec;
    if (!fs::is_regular_file(resolved, ec)) {
      broken.push_back(path + ": " + target + ": no such file");
      continue;
    }
    if (hash == std::string::npos || resolved.extension() != ".md") continue;
    std::string linked;
    readFile(resolved.string(), linked);
    if (!anchorsOf(linked).count(target.substr(hash + 1)))
      broken.push_back(path + ": " + target + ": no such heading");
  }
  return broken;
}
