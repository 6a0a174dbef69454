// End-to-end fixture: a private vrsim per test (its own socket) and vitrd processes with their own
// status file and key prefix. The tests run in private PID and mount namespaces (see isolate.sh),
// so the process names vitrd looks for and its fixed paths belong to the test alone.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "json.h"
#include "proc.h"
#include "vrsim_harness.h"

struct OverlayInfo {
  bool found = false;
  std::string name;  // the friendly name
  uint64_t handle = 0;
  int64_t submits = 0;
  double width = 0;
  double mouseW = 0, mouseH = 0;
  uint64_t flags = 0;
  int texW = 0, texH = 0;
};

class VitrdE2E : public ::testing::Test {
 protected:
  std::string tag;     // unique per test: names the socket, spec, status file and key prefix
  std::string dir;     // scratch directory of the test
  std::string socket;  // vrsim's socket
  std::unique_ptr<Proc> vrsim;

  void SetUp() override;
  void TearDown() override;

  // Starts vrsim on the private socket (with a scene file when given) and waits for its ready line.
  void startVrsim(const std::string& scene = "");
  // `vrsim ctl COMMAND...`; the standard output, with `code` its exit code.
  std::string ctl(const std::vector<std::string>& args, int* code = nullptr);
  void ctlOk(const std::vector<std::string>& args);
  // The overlay with `key` as vrsim lists it.
  OverlayInfo overlay(const std::string& key);
  // Every overlay key vrsim lists.
  std::vector<std::string> overlayKeys();

  // Writes a layer spec with the given surfaces (small textures) and returns its path.
  std::string writeSpec(const std::vector<std::string>& surfaceNames, const std::string& name = "spec.json");
  // The arguments every vitrd of this test gets: status file, key prefix, spec, no camera.
  std::vector<std::string> vitrdArgs(const std::string& prefix, const std::vector<std::string>& extra = {});
  std::unique_ptr<Proc> startVitrd(const std::vector<std::string>& args);
  // Waits for `p` to exit; its exit code (fails the test on a time-out).
  int exitCode(Proc& p, int timeoutMs = 5000);

  std::string prefix() const { return tag + "."; }
  std::string outPath(const std::string& p) const { return "/dev/shm/tzo/" + p + "out.json"; }
  std::string key(const std::string& surface) const { return prefix() + surface; }
};

std::string vitrdPath();
// Whether an exclusive lock on `path` can be taken now (so nobody holds it).
bool lockFree(const std::string& path);
// Polls `pred` every 20 ms for up to `ms`.
bool eventually(int ms, const std::function<bool()>& pred);
