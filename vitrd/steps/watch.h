// Following the layer spec file. An inotify watch on the file's directory wakes the main loop as
// soon as the writer replaces the file; a 100 ms check of the file's identity (inode, size,
// modification time) catches whatever the watch cannot see (no inotify, a directory that is not
// there yet, a lost watch). A refused document leaves the previous spec in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "log.h"
#include "outside_file.h"
#include "spec/spec.h"
#include "spec/spec_watch.h"

namespace tzo::vitrd {

// (Re)establishes the watch on the directory of the spec file at `specPath`; a missing directory
// is tried again 2 s later.
void watchSpec(SpecWatch& w, const std::string& specPath);
// Reads every pending inotify event; true when one of them names the spec file.
bool drainSpecEvents(SpecWatch& w, const std::string& specPath);
// A layer spec is a few kilobytes; a file beyond this is refused unread.
constexpr size_t kSpecMaxBytes = 1u << 20;

// Reads and parses the spec file at `path` when its identity changed since `seen` (the file last
// read, applied or refused). Only a regular file of at most kSpecMaxBytes is read, without
// blocking. True with `out` when a new spec is to be applied; a refusal prints its message when it
// differs from the last (`refusalSaid`) and leaves `out` alone.
bool readChangedSpec(const std::string& path, FileIdentity& seen, logging::Change& refusalSaid, Spec& out);
// readChangedSpec of the spec file at `path` against what the watch last read; true with `out`
// when a new spec is to be applied.
bool checkSpec(SpecWatch& w, const std::string& path, Spec& out);
// Once per loop iteration: the watch when it is due, its events, and a check on an event or every
// 100 ms (`lastCheckNs`). True with `out` when the check found a new spec to apply.
bool followSpecFile(SpecWatch& w, const std::string& path, uint64_t now, uint64_t& lastCheckNs, Spec& out);

// The file name part of `path`: everything after the last '/'.
std::string specFileName(const std::string& path);

}  // namespace tzo::vitrd
