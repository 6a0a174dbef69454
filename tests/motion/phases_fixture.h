// The phase stepper's parts as the daemon holds them, without a daemon around them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "state/vitrd.h"
#include "steps/step_phases.h"

struct PhasesFixture {
  std::vector<std::unique_ptr<tzo::vitrd::Surface>> surfaces;
  tzo::vitrd::PhaseAnim roomDim;
  tzo::vitrd::Tune tune;
  bool tuneInited = false;
  uint64_t lastTuneNs = 0;
  tzo::vitrd::Spec spec;
  bool specSeen = false;

  bool step(uint64_t now) {
    return tzo::vitrd::stepPhases({surfaces, roomDim, tune, tuneInited, lastTuneNs, spec, specSeen}, now);
  }
};
