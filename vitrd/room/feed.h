// The passthrough feed: the capture's control atomics that the main loop steers, and the feed
// calibration read once at start-up. The capture thread itself runs FeedCapture::run; until it is
// started the capture stays idle and the feed reads "off".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct FeedCapture {
  std::atomic<int> state{0};  // -1 failed, 0 idle, 1 opening, 2 delivering
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> delivered{0};
  std::atomic<uint64_t> minInterval{27000000};  // ns between kept frames while streaming
  std::atomic<uint64_t> sessions{0};
  std::atomic<uint64_t> attachedNs{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> wanted{false};
  std::atomic<bool> attached{false};
  std::atomic<uint64_t> sessionStart{0};
  std::atomic<uint64_t> shotsRequested{0};
  std::mutex mutex;        // guards the frame slot and the two texts below
  std::string transport;   // "mmap x" and the buffer count, or "read"
  std::string error;       // text of the last failure
  bool started = false;  // the thread runs
};

struct FeedCalib {
  float su = 0.5617f, ou = 0.4998f;   // feed u = su * tangent x + ou
  float sv = -0.9998f, ov = 0.4997f;  // feed v = sv * tangent y + ov
  float latencyMs = 14;
  bool rightEye = true;
  bool loaded = false;
  std::string source = "fallback";

  // Reads $HOME/.config/tzokit/feed.cfg; a missing or implausible file keeps the defaults.
  void load();
  // The same from a given file (the start-up path above, or a test's).
  void loadFrom(const std::string& path);
};
