// The implementation of the stb_image header (PNG reading only), compiled
// once into the texture core. Kept apart so that the rest of the core keeps its own warnings.

#include "texture/image/bigmemory.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS (1 << 15)
// Its pictures and unpacked data go into the memory for big blocks.
#define STBI_MALLOC(size) quillmere::texture::image::bigAllocate(size)
#define STBI_FREE(block) quillmere::texture::image::bigFree(block)
#define STBI_REALLOC_SIZED(block, oldSize, newSize)                                                \
    quillmere::texture::image::bigReallocate(block, oldSize, newSize)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
