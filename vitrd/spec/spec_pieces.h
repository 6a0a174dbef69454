// Readers of a surface's "slabs" and "plates" arrays, used by the surface reader.
#pragma once

#include <vector>

#include "spec/spec.h"

namespace tzo::vitrd {

// Appends every usable slab of the array `arr` (null or any other kind: none).
void readSlabs(const JVal* arr, std::vector<SlabSpec>& out);

// Fills `s.plates` and the dropped-plate bookkeeping from the array `arr`; needs `s.texW`, `s.texH`.
void readPlates(const JVal* arr, SurfSpec& s);

}  // namespace tzo::vitrd
