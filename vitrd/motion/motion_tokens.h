// The named motion tokens shared with the user interface that writes the layer spec, and the damped
// spring they describe. Every appearance, disappearance and shape change moves by one of them.
#pragma once

#include <string>

namespace tzo_motion {

struct MotionToken {
  const char* name;  // as the layer spec writes it
  double duration;   // spring period parameter, s
  double bounce;     // 0 = critically damped
  double settle;     // ms until the spring stays within 0.1 % of its target
  double t90;        // ms until it first reaches 90 % of its travel
  double overshoot;  // peak overshoot, fraction of the travel
};

// settle, t90 and overshoot are what the spring of the first two columns produces, rounded.
inline constexpr MotionToken kTokens[] = {
    {"interactive", 0.15, 0.14, 210, 78, 0.005},
    {"hover-in", 0.2, 0, 294, 124, 0},
    {"fade", 0.3, 0, 441, 186, 0},
    {"snappy", 0.35, 0.15, 488, 178, 0.0063},
    {"release-touch", 0.4, 0.25, 510, 178, 0.0284},
    {"morph-open", 0.45, 0.2, 607, 214, 0.0152},
    {"morph-close", 0.3, 0, 441, 186, 0},
    {"sheet-in", 0.5, 0, 735, 310, 0},
    {"sheet-out", 0.35, 0, 514, 217, 0},
    {"page", 0.45, 0, 662, 279, 0},
    {"depth", 0.3, 0, 441, 186, 0},
};
inline constexpr int kTokenCount = int(sizeof kTokens / sizeof kTokens[0]);

// The rows the materialize springs use: up to a higher progress, and down.
inline constexpr MotionToken kSheetIn = kTokens[7];
inline constexpr MotionToken kSheetOut = kTokens[8];

// The version of the token table, printed by the self-test.
inline constexpr const char* kTokensVersion = "ed4e044810";

// The row named `name`, or null.
const MotionToken* findToken(const std::string& name);

struct SpringState {
  double x;  // displacement from the target
  double v;  // velocity, per second
};

// A damped spring released at displacement x0 with velocity u0 (its target at 0), after t seconds.
// Damping ratio 1 - bounce (1 / (1 + bounce) for a negative bounce), natural frequency 2 pi / duration.
SpringState spring(double x0, double u0, double t, double duration, double bounce);

// Progress 0..1 (a bouncy token may overshoot 1) of a shape morph `elapsedMs` after its start:
// 180 ms linear under reduce motion, else the token's spring until its settle time.
double morphProgress(const MotionToken& token, double elapsedMs, bool reduceMotion);

}  // namespace tzo_motion
