// The surface dumps: every drawn surface's texture as a straight-alpha PNG and, with --dump-view,
// the view of it from the head.
#pragma once

#include <string>

namespace tzo::vitrd {

struct Vitrd;

// Dumps every surface that has submitted a frame into `dir` (created as needed): prints its phase
// line, writes DIR/NAME.png (the first eye's texture, straight alpha) and, with the view option and
// a valid geometry, DIR/NAME-view.png, each followed by its "dumped" line, or by one line naming
// the file and the error when it cannot be written. A directory that cannot be made is reported
// once and nothing is written. True when every file it was to write was written.
bool dumpSurfaces(Vitrd& v, const std::string& dir);

}  // namespace tzo::vitrd
