// stb_image_write from Debian's libstb-dev, encoding to memory only; built once
// in StbImageWrite.cpp.
#pragma once

#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
