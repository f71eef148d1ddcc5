// libFuzzer entry point for Explode: the input is one implode stream (the bytes
// after the 12-byte container header). Each input is decoded twice, once
// with full 2048-byte reads (mostly the fast path) and once with reads of a
// few bytes (only the careful path); both must give the same result and the
// same output, and both must keep the callback contract. It is decoded a
// third time in pieces on two threads (ExplodeParallel), with pieces small
// enough that most inputs have several; that too must give the same result
// and output. Any difference aborts, so the sanitizer build reports it like
// a crash.
#include "explode.h"
#include "explode_parallel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Run {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t served = 0;
    unsigned firstRead = 0; // bytes for the first read
    unsigned chunk = 0;     // bytes for every later read
    unsigned reads = 0;
    bool ended = false;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a of the output
    std::uint64_t outputSize = 0;
    unsigned writes = 0;
    bool lastWriteSeen = false;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

unsigned Read(unsigned char* buffer, unsigned capacity, void* param) {
    Run& r = *static_cast<Run*>(param);
    Check(capacity == pellwick::kExplodeReadSize);
    Check(!r.ended); // never called again after returning 0
    const unsigned want = r.reads++ == 0 ? r.firstRead : r.chunk;
    std::size_t n = r.size - r.served;
    if (n > want) n = want;
    if (n > capacity) n = capacity;
    if (n > 0) std::memcpy(buffer, r.data + r.served, n);
    r.served += n;
    if (n == 0) r.ended = true;
    return static_cast<unsigned>(n);
}

void Write(const unsigned char* buffer, unsigned count, void* param) {
    Run& r = *static_cast<Run*>(param);
    Check(!r.lastWriteSeen); // nothing after the shorter last write
    Check(count <= pellwick::kExplodeWriteSize);
    if (count < pellwick::kExplodeWriteSize) r.lastWriteSeen = true;
    for (unsigned i = 0; i < count; ++i) {
        r.hash = (r.hash ^ buffer[i]) * 1099511628211ull;
    }
    r.outputSize += count;
    ++r.writes;
}

int Decode(Run& r) {
    const int result = pellwick::Explode(Read, Write, &r);
    Check(result >= 0 && result <= 4);
    if (result >= 1 && result <= 3) {
        Check(r.writes == 0);
    } else {
        Check(r.lastWriteSeen); // exactly one shorter (possibly empty) last write
    }
    return result;
}

struct Pieces {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t served = 0;
    bool ended = false;
    std::uint64_t hash = 14695981039346656037ull;
    std::uint64_t outputSize = 0;
};

unsigned ReadPieces(unsigned char* buffer, unsigned capacity, void* param) {
    Pieces& p = *static_cast<Pieces*>(param);
    Check(!p.ended);
    std::size_t n = p.size - p.served;
    if (n > capacity) n = capacity;
    if (n > 0) std::memcpy(buffer, p.data + p.served, n);
    p.served += n;
    if (n == 0) p.ended = true;
    return static_cast<unsigned>(n);
}

void WritePieces(const unsigned char* buffer, unsigned count, void* param) {
    Pieces& p = *static_cast<Pieces*>(param);
    for (unsigned i = 0; i < count; ++i) {
        p.hash = (p.hash ^ buffer[i]) * 1099511628211ull;
    }
    p.outputSize += count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run full;
    full.data = data;
    full.size = size;
    full.firstRead = full.chunk = pellwick::kExplodeReadSize;
    const int fullResult = Decode(full);

    Run small;
    small.data = data;
    small.size = size;
    small.firstRead = 5; // the same verdict on "4 bytes or fewer"
    small.chunk = 1 + static_cast<unsigned>(size % 9);
    const int smallResult = Decode(small);

    Check(fullResult == smallResult);
    Check(full.outputSize == small.outputSize);
    Check(full.hash == small.hash);

    Pieces pieces;
    pieces.data = data;
    pieces.size = size;
    pellwick::ParallelExplodeSettings settings;
    settings.threads = 2;
    settings.pieceBytes = 1024 + size % 512;
    const int piecesResult = pellwick::ExplodeParallel(ReadPieces, WritePieces, &pieces, settings);
    Check(piecesResult == fullResult);
    Check(pieces.outputSize == full.outputSize);
    Check(pieces.hash == full.hash);
    return 0;
}
