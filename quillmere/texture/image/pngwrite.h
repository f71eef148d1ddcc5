#pragma once
// PNG files written a row at a time, so that a picture of any size is
// written in a few megabytes: rows are filtered as they come, compressed by
// a small streaming deflate encoder (hash chains over a 32 KiB window, the
// fixed Huffman codes) and handed out in IDAT chunks of at most 256 KiB.

#include "base/bytes.h"
#include "texture/files.h"

#include <cstdint>
#include <memory>

namespace quillmere::texture::image {

// Compresses bytes into a zlib stream (deflate with its two-byte header and
// Adler-32 check), handing the compressed bytes to a sink as they are made.
class ZlibStream {
  public:
    explicit ZlibStream(files::Sink out);
    ~ZlibStream();
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    files::Status write(const Byte* data, std::size_t size);
    // Ends the stream; nothing may be written afterwards.
    files::Status finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// One PNG image, `width` x `height` pixels of `channels` bytes (3: red,
// green, blue; 4: with alpha), eight bits a channel, not interlaced.
class PngWriter {
  public:
    PngWriter(int width, int height, int channels, files::Sink out);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // The next row, top row first: width * channels bytes. The signature and
    // the header go out before the first row.
    files::Status row(const Byte* pixels);
    // After the last row: the rest of the pixels and the closing chunk.
    // Fails when fewer rows than the height were given.
    files::Status finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quillmere::texture::image
