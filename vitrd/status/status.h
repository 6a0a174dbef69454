// The status the daemon publishes: the status file (one line of JSON, rewritten whole and replaced
// atomically) for the process that writes the layer spec, and the five-second status line for
// people and logs.
#pragma once

#include <cstdint>
#include <string>

namespace tzo::vitrd {

struct Vitrd;
struct FeedCapture;

// Writes the status file; `exiting` marks the final write at shutdown. Sets lastWriteNs, also after
// a failure (which prints "cannot write <out>" and leaves the previous file in place). First checks
// that both locks are still this instance's: false from the call that finds one taken over by
// another process (the daemon must stop, with 75: the other one runs); nothing is written then or
// after.
bool writeOut(Vitrd& v, bool exiting);

// The status document as writeOut writes it, for the monotonic time `now` and the wall-clock
// seconds `wallS`, with `feed` as the feed text.
std::string statusDocument(const Vitrd& v, bool exiting, uint64_t now, double wallS, const std::string& feed);

// "off", "failed: <error>", "standby", or "live "/"shot " and the capture's transport.
// Streaming with no frame handed over for kFeedStallNs: "black" when the frames since were black,
// else "stalled".
std::string feedState(Vitrd& v);
std::string feedState(Vitrd& v, uint64_t now);

// Prints the status line for the `seconds` since the previous one, up to `now`.
void printStatusLine(Vitrd& v, double seconds, uint64_t now);

// The status line (with its line feed) from the daemon's state and the read-backs that printing it
// takes: the room map's known fraction (0..1, negative when the read failed) and luminance.
std::string statusLine(const Vitrd& v, double seconds, uint64_t now, const std::string& feed, float known,
                       float lum);

// The camera's total attached time at `now`, the running attachment included.
uint64_t attachedTotalNs(const FeedCapture& c, uint64_t now);

}  // namespace tzo::vitrd
