// The one translation unit that compiles stb's PNG decoder for the tests.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBIDEF extern "C"
#include <stb/stb_image.h>
