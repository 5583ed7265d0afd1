// stb_image's PNG reader for the tests, built once and without the project's
// warnings, which third-party code is not held to.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
