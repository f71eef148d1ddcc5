/*
 * Feeds the explode decoder from a stdio stream or memory and hands its output on, through
 * callbacks that get the Transfer back as their untyped parameter. Decoding and plain copying
 * share the same helpers, so errors and byte counts are kept alike. The decoder's result code does
 * not tell an I/O error; that stays in the Transfer.
 */
#include "transfer.h"

#include "explode.h"
#include "explode_parallel.h"
#include "output_file.h"
#include "stop.h"

#include <cerrno>
#include <vector>

namespace pellwick {
namespace {

bool Ended(const Transfer& t) {
    return t.readError != 0 || t.writeError != 0 || StopRequested();
}

std::size_t Read(Transfer& t, unsigned char* buffer, std::size_t capacity) {
    if (Ended(t)) return 0;
    // fread need not set errno, so a stale value is cleared first, and EIO stands in where none
    // was set: a stored 0 would mean no error.
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, capacity, t.input);
    if (got < capacity && std::ferror(t.input)) t.readError = errno != 0 ? errno : EIO;
    return got;
}

void Write(Transfer& t, const unsigned char* buffer, std::size_t count) {
    // The write callback cannot report failure, so later blocks are dropped here; the decoder's
    // last call may also carry 0 bytes.
    if (t.writeError != 0 || count == 0) return;
    if (!t.output->Write(buffer, count)) {
        t.writeError = t.output->Error() != 0 ? t.output->Error() : EIO;
        return;
    }
    t.written += count;
    if (t.progress != nullptr) t.progress->fetch_add(count, std::memory_order_relaxed);
}

unsigned ReadCallback(unsigned char* buffer, unsigned capacity, void* param) {
    return static_cast<unsigned>(Read(*static_cast<Transfer*>(param), buffer, capacity));
}

void WriteCallback(const unsigned char* buffer, unsigned count, void* param) {
    Write(*static_cast<Transfer*>(param), buffer, count);
}

} // namespace

int DecodeStream(Transfer& t) {
    return Explode(ReadCallback, WriteCallback, &t);
}

int DecodeStreamParallel(Transfer& t, unsigned threads, std::uint64_t sizeHint) {
    ParallelExplodeSettings settings;
    settings.threads = threads;
    settings.sizeHint = static_cast<std::size_t>(sizeHint);
    return ExplodeParallel(ReadCallback, WriteCallback, &t, settings);
}

int DecodeMemory(Transfer& t, const unsigned char* data, std::size_t size,
                 ExplodeOutputBuffer& buffer) {
    return ExplodeMemory(data, size, WriteCallback, &t, buffer);
}

void CopyMemory(Transfer& t, const unsigned char* data, std::size_t size) {
    Write(t, data, size);
}

void CopyStream(Transfer& t) {
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        const std::size_t got = Read(t, buffer.data(), buffer.size());
        Write(t, buffer.data(), got);
        // A file of exactly 65536 bytes takes a second read, which gets 0.
        if (got < buffer.size() || t.writeError != 0) break;
    }
}

} // namespace pellwick
