// The dump request: while the request file exists, the next drawn frame writes the texture it hands
// off (as an RGBA file, bottom row first) and the eye positions it was drawn from.
#pragma once

#include <string>

#include "log.h"
#include "outside_file.h"
#include "pose.h"

namespace tzo::gizmod {

// The directory of the dumps and the debug file: made by whoever asks first, so another user may
// have made it (see dumpDirUsable).
constexpr const char* kDumpDir = "/tmp/tzo";
constexpr const char* kDumpRequestPath = "/tmp/tzo/gizmod-dump.req";
constexpr const char* kDumpImagePath = "/tmp/tzo/gizmod-dump.rgba";
constexpr const char* kDumpDescriptionPath = "/tmp/tzo/gizmod-dump.json";

// A request that could not be removed (a read-only directory): it is served once, and the same
// file (same identity) asks for nothing more.
struct DumpRequest {
  bool stuck = false;
  FileIdentity stuckId;
};

// Whether a dump is requested, and the request taken: only a regular file at `requestPath` asks
// (a directory, a FIFO or a link there does not). It is removed; one that cannot be removed is
// still served, once, and said once ("cannot remove the dump request ...").
bool takeDumpRequest(const std::string& requestPath, DumpRequest& r);

// Whether the dump directory may be used now. Another user's /tmp/tzo, or one others may write,
// could plant the debug file and the dump request, and links where the dumps (the wearer's hand)
// are written: while it is so, neither is read and no dump is written, and one line says why each
// time the reason changes. Since /tmp is open to every user, such a directory stops the dumps
// only, never the daemon.
bool dumpDirUsable(const char* dir, logging::Change& said);
// {"eyes": [[x, y, z], [x, y, z]], "model": "M"} and a line feed; the model as a JSON string.
std::string dumpDescription(const v3 eyes[2], const std::string& model);
// Reads back the `w` x `h` framebuffer bound for reading and writes both files; each file that
// cannot be written (something not a regular file at its path, a full disk) prints one line.
void writeDump(const std::string& imagePath, const std::string& descriptionPath, int w, int h,
               const v3 eyes[2], const std::string& model);

}  // namespace tzo::gizmod
