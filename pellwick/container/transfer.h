// Moving the bytes of one file: the decoder's two callbacks, and the plain
// copy of a file that is not compressed. Both forms of the command line use
// them.
//
// The input is read from where it stands (after the 12-byte header for a
// container); read and write errors are kept as errno values, and after the
// first of them, or once a stop was asked for (stop.h), the input counts as
// ended so that the decoder or the copy stops soon.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace pellwick {

class ExplodeOutputBuffer;
class OutputFile;

// With DecodeStreamParallel the reads come from the calling thread and the
// writes from a thread of the decoder's; the error fields are shared by both.
struct Transfer {
    std::FILE* input = nullptr;
    OutputFile* output = nullptr;
    std::uint64_t written = 0;      // bytes handed to the output
    std::atomic<int> readError{0};  // errno of a failed read, 0 if none
    std::atomic<int> writeError{0}; // errno of a failed write, 0 if none
    // Also counts the bytes written, when set (shared by the folder run's
    // workers for its progress line).
    std::atomic<std::uint64_t>* progress = nullptr;
};

// Runs the decoder from `t.input` to `t.output`; returns its result code.
int DecodeStream(Transfer& t);

// The same on `threads` decoding threads (ExplodeParallel; 0 decodes on
// this thread); `sizeHint` is the stream's size when known, else 0.
int DecodeStreamParallel(Transfer& t, unsigned threads, std::uint64_t sizeHint);

// Copies the rest of `t.input` to `t.output` unchanged.
void CopyStream(Transfer& t);

// The same for an input held whole in memory (`t.input` is not used):
// decodes the stream of `size` bytes at `data` (ExplodeMemory, straight
// into `buffer`), or copies them.
int DecodeMemory(Transfer& t, const unsigned char* data, std::size_t size,
                 ExplodeOutputBuffer& buffer);
void CopyMemory(Transfer& t, const unsigned char* data, std::size_t size);

} // namespace pellwick
