// The dump request: while the request file exists, the next drawn frame writes the texture it hands
// off (as an RGBA file, bottom row first) and the eye positions it was drawn from.
#pragma once

#include <string>

#include "pose.h"

constexpr const char* kDumpRequestPath = "/tmp/tzo/gizmod-dump.req";
constexpr const char* kDumpImagePath = "/tmp/tzo/gizmod-dump.rgba";
constexpr const char* kDumpDescriptionPath = "/tmp/tzo/gizmod-dump.json";

// Whether a dump is requested.
bool dumpRequested(const std::string& requestPath);
// {"eyes": [[x, y, z], [x, y, z]], "model": "M"} and a line feed; the model as a JSON string.
std::string dumpDescription(const v3 eyes[2], const std::string& model);
// Deletes the request, reads back the `w` x `h` framebuffer bound for reading and writes both files.
// Write failures are silent; the request is gone either way.
void writeDump(const std::string& requestPath, const std::string& imagePath,
               const std::string& descriptionPath, int w, int h, const v3 eyes[2], const std::string& model);
