// The glass program is compiled once whole and once per kind of draw without the parts that draw
// cannot use, so that a rasteriser that runs every path for every fragment runs none of them.
#pragma once

namespace tzo::vitrd {

// The lines that compile the glass text without what a draw with (`under`) or without the cover
// behind it, and with or without holes among its casters, cannot use.
constexpr const char* glassDefines(bool under, bool holes) {
  return under ? (holes ? "" : "#define GLASS_NO_HOLES\n")
               : (holes ? "#define GLASS_NO_UNDER\n" : "#define GLASS_NO_UNDER\n#define GLASS_NO_HOLES\n");
}

// The same for a draw whose every pixel lies deeper inside its shapes than the bezel reaches
// (GLASS_NO_EDGE), which never sees a cover behind it.
constexpr const char* glassDeepDefines(bool holes) {
  return holes ? "#define GLASS_NO_UNDER\n#define GLASS_NO_EDGE\n"
               : "#define GLASS_NO_UNDER\n#define GLASS_NO_HOLES\n#define GLASS_NO_EDGE\n";
}

}  // namespace tzo::vitrd
