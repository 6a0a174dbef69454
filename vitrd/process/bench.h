// The --bench summary: GPU frame times after warm-up, with the median GPU clock.
#pragma once

#include <vector>

namespace tzo::vitrd {

// Prints the two bench lines when more than nine frame times were kept; the first tenth is
// dropped as warm-up.
void printBenchSummary(const std::vector<float>& frameMs, std::vector<float> clockMhz);

}  // namespace tzo::vitrd
