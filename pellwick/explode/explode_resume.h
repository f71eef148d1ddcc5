// Decoding from the middle of a stream: the one-thread decoder started at a
// symbol boundary with the 4096 bytes decoded before it. The decoder that
// splits a stream over several threads (explode_parallel.h) ends every
// stream this way, so that the end of the input is met by the same careful
// rules as in Explode.
#pragma once

#include "explode.h"

#include <cstddef>

namespace pellwick::detail {

struct ResumePoint {
    unsigned literalMode = 0;               // 0 binary, 1 ASCII (checked already)
    unsigned dictBits = 6;                  // 4, 5 or 6 (checked already)
    const unsigned char* history = nullptr; // the 4096 bytes decoded before, oldest first
    const unsigned char* input = nullptr;   // the rest of the stream, from the byte
    std::size_t inputSize = 0;              // that holds the boundary's first bit
    unsigned firstBit = 0;                  // that bit's place in input[0], 0 to 7
};

// Explode's checks of the stream's first `got` bytes as its first read
// brought them: 0 when it may be decoded, else the result Explode returns
// (kExplodeShortInput, kExplodeBadDictionary, kExplodeBadLiteralMode).
int StartCheck(const unsigned char* first, std::size_t got);

// Decodes from `at` to the end marker or the end of `at.input`, as Explode
// would have gone on from that boundary: the same bytes, written in blocks
// of kExplodeWriteSize and one last shorter write, and the same result
// (kExplodeOk or kExplodeBrokenStream).
int ExplodeResume(const ResumePoint& at, ExplodeWriteFn write, void* param);

} // namespace pellwick::detail
