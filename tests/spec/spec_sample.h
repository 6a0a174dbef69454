// A busy, valid layer spec of about the requested size: many surfaces, each with shapes, masks, a
// quad, slabs with holes and edge tones, and plates, using every colour form.
#pragma once

#include <cstddef>
#include <string>

std::string sampleSpec(size_t minBytes);
