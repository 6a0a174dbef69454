// The first layer spec: the built-in demo spec, or the spec file read once at start-up, applied
// to the surfaces with their overlays and texture layout. Watching the file and the full
// application (cover transitions, morphs, plates, slab slots) replace these functions.
#pragma once

#include <cstdint>

struct Vitrd;
struct Spec;

// Start-up step 27.
void startSpec(Vitrd& v);
// Loop step 11: follows the spec file after start-up (the file is read once for now).
void followSpecFile(Vitrd& v, uint64_t now, uint64_t& lastCheckNs);
// Creates, updates and removes surfaces for `s`, gives each its overlay and marks the change.
void applySpec(Vitrd& v, const Spec& s);
