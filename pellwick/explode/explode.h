// The explode decoder: turns one implode stream back into
// plain bytes. Pure computation: no files, no console, no state kept between
// calls. Standard library only.
//
// Stream layout: byte 0 = literal mode (0 binary, 1 ASCII), byte 1 =
// dictionary size bits B (4, 5 or 6: a window of 1, 2 or 4 KiB), then the bit
// stream, least-significant bit of each byte first.
//
// Callback contract
// -----------------
// read(buffer, capacity, param)
//     Place up to `capacity` bytes (always kExplodeReadSize = 2048) of
//     compressed input at `buffer` and return how many were placed. Fewer
//     than `capacity` is fine; 0 means the input has ended, and Explode never
//     calls read again after a 0. A return above `capacity` counts as
//     `capacity`. Read is called only when the decoder needs the next bytes,
//     exactly as often as a plain byte-at-a-time decoder would call it.
// write(buffer, count, param)
//     Take `count` decoded bytes from `buffer` (valid only during the call).
//     Every call but the last has count = kExplodeWriteSize = 4096; the last
//     has fewer, possibly 0. There is always exactly one last call, also when
//     decoding fails, and it comes after all the data decoded before the
//     failure; results 1 to 3 make no write call at all.
// param
//     Passed unchanged to both callbacks.
//
// A repetition that reaches back before the first output byte copies zero
// bytes (the history starts zero-filled).
#pragma once

namespace pellwick {

using ExplodeReadFn = unsigned (*)(unsigned char* buffer, unsigned capacity, void* param);
using ExplodeWriteFn = void (*)(const unsigned char* buffer, unsigned count, void* param);

inline constexpr unsigned kExplodeReadSize = 2048;
inline constexpr unsigned kExplodeWriteSize = 4096;

// Result codes of Explode.
enum ExplodeResult : int {
    kExplodeOk = 0,             // the stream ended with its end marker
    kExplodeBadDictionary = 1,  // dictionary size byte is not 4, 5 or 6
    kExplodeBadLiteralMode = 2, // literal mode byte is not 0 or 1
    kExplodeShortInput = 3,     // the first read delivered 4 bytes or fewer
    kExplodeBrokenStream = 4,   // the input ended before the end marker
};

// Decodes one stream. Returns one of the ExplodeResult codes.
int Explode(ExplodeReadFn read, ExplodeWriteFn write, void* param);

// One-line English description of a result code ("the stream ended ...").
const char* ExplodeResultText(int result);

} // namespace pellwick
