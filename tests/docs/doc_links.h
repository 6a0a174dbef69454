// Relative links and pictures of Markdown pages that name no file, or an anchor no heading has.
#pragma once

#include <string>
#include <vector>

// GitHub's anchor for a heading's text: lower case, letters, digits, '-' and '_' kept, spaces as '-'.
std::string headingAnchor(const std::string& heading);

// Every broken relative link and missing picture of the page at `path`, one line each
// ("PAGE: TARGET: REASON"). Links with a scheme (https:, mailto:) and text in code are not links.
std::vector<std::string> brokenLinks(const std::string& path);
