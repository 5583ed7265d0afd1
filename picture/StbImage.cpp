// The one translation unit that holds stb_image's implementation, PNG alone. It
// is built without the project's warnings, which third-party code is not held to.
// Pictures wider or higher than a frame can be are refused before any pixel is
// allocated.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS 32767
#include <stb/stb_image.h>
