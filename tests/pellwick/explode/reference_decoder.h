// Test harness for the decoder: runs Explode with recording callbacks, and
// runs an independent, deliberately plain reference of the format's decoder
// (prefix decoding bit by bit, the format's 16-bit buffer modelled by a count)
// that logs the same callback events, so that tests can compare the two call
// for call: every read with what it returned, every write with its size.
// The reference takes its codes from format_codes.h, not from the decoder's
// tables, so the two cannot share a wrong entry.
#pragma once

#include <string>
#include <vector>

namespace explode_test {

using Bytes = std::vector<unsigned char>;

// How the read callback serves the stream: the first call `first` bytes,
// every later call `chunk` bytes (both capped by the capacity and the rest).
struct ChunkPlan {
    unsigned first = 2048;
    unsigned chunk = 2048;
};

struct DecodeRun {
    int result = -1;
    Bytes output;
    // "R<n>" for a read that returned n, "W<n>" for a write of n bytes.
    std::vector<std::string> events;
    bool readAfterEnd = false; // read called again after it returned 0
    bool badCapacity = false;  // read called with a capacity other than 2048
    std::size_t readCalls = 0;
    std::vector<unsigned> writeSizes;
};

DecodeRun RunExplode(const Bytes& stream, ChunkPlan plan = {});
DecodeRun RunReference(const Bytes& stream, ChunkPlan plan = {});

} // namespace explode_test
