// PNG decoding for tests: stb's decoder compiled once in tzo_image_read (sim/image_read), with
// loadPngRgba, the usual load as RGBA.
#pragma once

#include "image_read.h"
