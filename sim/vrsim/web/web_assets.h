// The web page's files (page.html, page.css, page.js beside this header), embedded at build time.
#pragma once

#include <array>
#include <string_view>

namespace vrsim {

struct WebAsset {
  const char* name;  // file name
  std::string_view text;
};

}  // namespace vrsim

// In this order: "page.html", "page.css", "page.js".
extern const std::array<vrsim::WebAsset, 3> kWebAssets;
