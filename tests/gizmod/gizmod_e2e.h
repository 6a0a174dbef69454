// End-to-end fixture for gizmod: a private vrsim (the fixture of vitrd's end-to-end tests), the
// minimal asset set, a spec and status file of the test's own, and the daemon as a real process.
// Each test binary runs in private PID and mount namespaces (tests/vitrd/isolate.sh), so the
// daemon's fixed video, dump and debug paths belong to it alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "e2e.h"
#include "json.h"

// The daemon's status file, parsed.
struct GizmodStatus {
  bool read = false;
  std::string text;
  JVal doc;
  bool ok = false;
  int64_t frames = -1;
  double fps = -1;
  double updated = 0;
  int texW = 0, texH = 0;
};

// An RGBA picture, row 0 first.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

class GizmodE2E : public VitrdE2E {
 protected:
  std::string assets;    // the minimal asset directory
  std::string specPath;  // the test's device spec
  std::string out;       // the test's status file

  void SetUp() override;

  // Replaces the spec file (through a rename, as a client should).
  void writeDeviceSpec(const std::string& json);
  std::vector<std::string> gizmodArgs(const std::vector<std::string>& extra = {});
  std::unique_ptr<Proc> startGizmod(const std::vector<std::string>& extra = {});
  // Starts vrsim (dashboard visible), writes an open spec and starts gizmod; waits for its first
  // handed-off frame.
  std::unique_ptr<Proc> startDrawing(const std::string& spec = "{\"open\": true}");
  GizmodStatus status();
  // The last texture vrsim was handed for the key, as captured (row 0 at the top).
  Picture capture(const std::string& key = "gizmod.pod");
  // The dump image file, rows as written (bottom row of GL first).
  Picture dumpImage();
  int64_t submits() { return overlay("gizmod.pod").submits; }
  // Waits until the frame in flight has landed: the count of handed-off frames holds still for a
  // second (on a loaded llvmpipe one frame can take far longer than any fixed pause).
  bool submitsSettled();
};

std::string gizmodPath();
std::string videoToolPath();
std::string viewToolPath();
