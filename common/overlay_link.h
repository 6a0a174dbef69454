// The life of an overlay this process owns, as both daemons run it: creation (taking back a key a
// late creation of our own left behind), texture hand-off with its failure verdicts, and the count
// of losses that ends the daemon for a fresh start. Each piece takes the runtime's overlay
// interface, a key and the time; what a daemon prints and how it rebuilds stays with the daemon.
#pragma once

#include <openvr.h>

#include <cstdint>
#include <deque>
#include <string>

namespace tzo {

inline constexpr uint64_t kOverlayRetryNs = 5'000'000'000ull;      // between failed creations
inline constexpr uint64_t kHandOffPersistNs = 1'000'000'000ull;    // a run of failed hand-offs
inline constexpr uint64_t kOverlayLossWindowNs = 30'000'000'000ull;       // losses counted within
inline constexpr uint64_t kOverlaySameLossNs = 1'000'000'000ull;          // losses closer than this count once

struct OverlayCreation {
  vr::VROverlayHandle_t handle = 0;  // 0 unless created
  vr::EVROverlayError error = vr::VROverlayError_None;
  // KeyInUse, and the overlay under the key is another application's: waiting will not free it.
  bool keyHeldByOther = false;
};

// CreateOverlay(key, name). A call that timed out (a stopped runtime) may still be carried out
// late, leaving the key taken by an overlay of this very process, so every later creation would
// get KeyInUse: only the owner can destroy an overlay, so a KeyInUse whose holder this process can
// destroy was ours; it is destroyed (one line) and the creation tried once more. A created overlay
// is marked premultiplied and given a width of 1 m. Failures print nothing: the caller says what
// it does about them.
OverlayCreation createOwnOverlay(vr::IVROverlay* overlays, const std::string& key, const std::string& name);

// A run of failed creations, retried at most every kOverlayRetryNs.
struct CreateRetry {
  int fails = 0;            // consecutive failed attempts
  uint64_t lastTryNs = 0;   // monotonic time of the last attempt
};
// Whether an attempt may be made now (always after a success or before the first attempt).
bool creationDue(const CreateRetry& retry, uint64_t nowNs);

// The frame in an imported DMA-buf (its shared texture handle) handed to the overlay, gamma space.
vr::EVROverlayError handOffTexture(vr::IVROverlay* overlays, vr::VROverlayHandle_t overlay,
                                   uint64_t sharedHandle);

// A run of failed hand-offs of one overlay.
struct HandOffRun {
  int fails = 0;               // in a row; 0 after a success
  uint64_t firstFailNs = 0;    // monotonic time of the run's first failure
};

enum class HandOffVerdict {
  Shown,         // the compositor took the frame
  Failed,        // not taken; the overlay is kept
  OverlayGone,   // the runtime no longer knows the overlay (unknown overlay, invalid handle)
  KeepsFailing,  // more than 4 failures in a row over more than kHandOffPersistNs
};
// Books one hand-off's result into the run and says what it means.
HandOffVerdict judgeHandOff(HandOffRun& run, vr::EVROverlayError error, uint64_t nowNs);

// Counts a loss at `nowNs` into `losses` (monotonic times, oldest first): losses within kOverlaySameLossNs
// of the last counted one are one event and not counted again; entries older than kOverlayLossWindowNs
// are dropped. True when three counted losses lie within the window: the overlays keep failing and
// only a fresh start of the daemon may mend that.
bool countOverlayLoss(std::deque<uint64_t>& losses, uint64_t nowNs);

}  // namespace tzo
