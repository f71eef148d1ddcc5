// One stream decoded on several threads.
//
// An implode stream has no block boundaries: its symbols follow each other
// bit by bit, and where one starts is known only from the one before. The
// stream is nevertheless cut into pieces of compressed bytes, and every
// piece is decoded by a thread of its own, at once:
//
//   - A thread starts in the middle of the stream, at a byte where a symbol
//     may or may not begin, and parses a few thousand bits ahead. Two parses
//     of the same bits that once reach the same bit position agree from then
//     on (the codes depend on nothing else), and a parse from a wrong place
//     falls into step with the true one within a few symbols. The boundary
//     where the look-ahead ends is the piece's start; the next piece's start
//     is its end.
//   - The bytes before a piece are not known yet, so a repetition that
//     reaches back before the piece's start copies cells that stand for
//     those bytes; once the last 4096 outputs hold none of them, the thread
//     goes on with plain bytes.
//   - The pieces are then taken in order: a piece whose start the piece
//     before it reached exactly is true; its cells are filled in from the
//     true bytes before it and its bytes are written. A piece before which
//     the true parse passed its start without meeting it (it never fell into
//     step) is decoded again from where the true parse is, as is the rest of
//     a piece that ran out of room for its output.
//   - The end of the stream is decoded by the one-thread decoder from the
//     last piece's end (explode_resume.h), so that every rule about input
//     running out applies exactly as in Explode.
//
// The result and every byte written are those of Explode for every input.
// Memory is bounded by the pieces in flight (a few per thread), whatever the
// size of the stream.
#pragma once

#include "explode.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pellwick {

// What became of the pieces of one run (for tests and measurements).
struct ParallelExplodeCounts {
    std::size_t pieces = 0;      // pieces handed to the threads
    std::size_t inStep = 0;      // taken as the threads decoded them
    std::size_t outOfStep = 0;   // decoded again: the true parse passed their start
    std::size_t continued = 0;   // the rest decoded by the calling thread (no room, or
                                 // cells for too long)
    std::size_t tailBytes = 0;   // compressed bytes at the end decoded by Explode's rules
    std::size_t cellOutputs = 0; // outputs of the pieces in step decoded as cells
};

struct ParallelExplodeSettings {
    // Decoding threads beside the caller's; 0 decodes with Explode on the
    // caller's thread.
    unsigned threads = 0;
    // The stream's size in bytes when it is known beforehand (it sizes the
    // pieces); 0 when it is not.
    std::size_t sizeHint = 0;
    // Compressed bytes per piece; 0 chooses from `sizeHint` and `threads`.
    // Tests give small pieces to meet every case on small streams.
    std::size_t pieceBytes = 0;
    // Filled in when set.
    ParallelExplodeCounts* counts = nullptr;
};

// The output buffer of ExplodeMemory (about 1 MiB), kept by a caller that
// decodes many streams so that each does not make its own.
class ExplodeOutputBuffer {
  public:
    ExplodeOutputBuffer();
    ~ExplodeOutputBuffer();
    ExplodeOutputBuffer(const ExplodeOutputBuffer&) = delete;
    ExplodeOutputBuffer& operator=(const ExplodeOutputBuffer&) = delete;

  private:
    friend int ExplodeMemory(const unsigned char*, std::size_t, ExplodeWriteFn, void*,
                             ExplodeOutputBuffer&);
    std::unique_ptr<unsigned char[]> out_;
};

// Decodes a stream held whole in memory (`size` bytes at `data`, the literal
// mode byte first) as Explode does, on the calling thread: the same result
// and bytes, written through `write` in blocks of up to about 1 MiB (and a
// last write, possibly of 0 bytes, unless the result is 1 to 3). The bytes
// are decoded straight into `buffer`, not through a window and a read
// callback.
int ExplodeMemory(const unsigned char* data, std::size_t size, ExplodeWriteFn write, void* param,
                  ExplodeOutputBuffer& buffer);

// Whether a stream of `size` bytes (0: not known beforehand) is long enough
// for decoding in pieces to pay: two threads' share of pieces or more.
// ExplodeParallel decodes a shorter one with Explode.
bool WorthDecodingInPieces(std::uint64_t size);

// Decodes one stream as Explode does, on `settings.threads` threads.
// Callback contract (differs from Explode's in the sizes only):
//   read(buffer, capacity, param): as for Explode, with any capacity; the
//       input may be read well ahead of the decoding. 0 means the end.
//   write(buffer, count, param): any count, also 0 for the last call.
// Both are called on the calling thread only, never at the same time.
int ExplodeParallel(ExplodeReadFn read, ExplodeWriteFn write, void* param,
                    const ParallelExplodeSettings& settings);

} // namespace pellwick
