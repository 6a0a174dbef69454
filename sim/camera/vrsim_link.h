// The camera stand-in's connection to vrsim: one per open device, on vrsim's socket. The open asks
// for the camera at a path and receives the camera ring; notes tell vrsim how the device is used
// (for `vrsim ctl camera`) and when it streams (vrsim renders frames only then).
#pragma once

#include <cstdint>

namespace simcam {

enum NoteMode : uint32_t { NoteOpen = 0, NoteMmap = 1, NoteRead = 2 };

// Connects and asks for the camera at `path`. The connection (close-on-exec, non-blocking) with the
// ring's descriptor in `ringFd`; -1 with errno set (ENOENT without a runtime or camera there).
int openVrsimCamera(const char* path, int& ringFd);
// Tells vrsim without waiting; a full socket drops the note.
void noteVrsimCamera(int link, uint32_t mode, uint32_t buffers, uint64_t delivered);

}  // namespace simcam
