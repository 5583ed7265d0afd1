// The one translation unit that holds stb_image_write's implementation. It is
// built without the project's warnings, which third-party code is not held to.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "cli/patchfile/StbImageWrite.h"
