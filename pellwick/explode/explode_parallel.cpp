// One stream decoded on several threads (see explode_parallel.h for the
// idea). The calling thread reads the stream into pieces, hands each piece
// to the decoding threads, and takes the decoded pieces back in order: it
// fills in their unknown bytes, hands them to the writing thread, and
// decodes again what a thread could not decode truly. The end of the stream
// goes through ExplodeResume.
//
// Positions are stream bits: bit 0 is the least significant bit of the
// stream's first byte (the literal mode byte); the first symbol starts at
// bit 16.
#include "explode_parallel.h"

#include "explode_fast.h"
#include "explode_resume.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pellwick {
namespace {

using fast::kHistory;
using fast::kLongestSymbol;
using fast::kMaxLength;
using fast::kOvercopy;
using fast::Load64;

// Bits a thread parses ahead from a piece's first byte before it takes the
// boundary it has reached as the piece's start.
constexpr unsigned kLookAheadBits = 4096;
// Bytes after a piece's own that its buffer holds as well: the next piece's
// look-ahead, a symbol beyond it and the 8-byte loads after that.
constexpr std::size_t kOverlap = 1024;
static_assert(kLookAheadBits / 8 + 2 * kLongestSymbol / 8 + 64 < kOverlap);
// Zero bytes after the valid ones, so that an 8-byte load never leaves the buffer.
constexpr std::size_t kPadding = 16;
// Output room past the limit: a round of two repetitions and CopyMatch's overcopy.
constexpr std::size_t kRoundRoom = 2 * kMaxLength + kOvercopy;
// Outputs a thread decodes as cells at most before it leaves the rest of its
// piece to the calling thread.
constexpr std::size_t kCellLimit = std::size_t{1} << 18;
// A cell at or above this stands for history byte (cell - kUnknownCell).
constexpr std::uint16_t kUnknownCell = 256;
// Output ExplodeMemory collects before each write.
constexpr std::size_t kBufferRoom = std::size_t{1} << 20;

// Where a decoding stopped.
enum class Stop {
    kReached, // exactly at the target boundary
    kOverran, // at a boundary past the target: the target lay inside a symbol
    kEnd,     // at the end marker
    kFull,    // its output limit was reached first
};

// A decoded stretch. out[0, kHistory) is the history the decoding started
// with (when it was known), out[kHistory, kHistory + size) the output. The
// outputs unknown[0, unknowns) stand for history bytes not known when they
// were decoded: their cells (cells[kHistory + i]) tell which. The buffers
// lie in the pipeline's one block of memory; `out` moves to a block of its
// own when it grows.
struct Decoded {
    Stop stop = Stop::kReached;
    std::uint64_t start = 0;  // the boundary it started at
    std::uint64_t target = 0; // the boundary it was to stop at
    std::uint64_t end = 0;    // the boundary it stopped at
    std::size_t size = 0;
    std::size_t cellOutputs = 0; // outputs decoded as cells
    bool stillCells = false;     // stopped while decoding cells (kFull: the cell limit)
    unsigned char* out = nullptr;
    std::size_t room = 0;             // outputs `out` has room for (beyond kRoundRoom)
    std::uint16_t* cells = nullptr;   // kHistory + kCellLimit + kRoundRoom cells
    std::uint32_t* unknown = nullptr; // kCellLimit + kRoundRoom entries
    std::size_t unknowns = 0;
    std::unique_ptr<unsigned char[]> grown; // `out` once it outgrew its first place
    unsigned char* home = nullptr;          // that first place, and its room
    std::size_t homeRoom = 0;

    // `out` in its first place, with its first room.
    void Place(unsigned char* at, std::size_t outputs) {
        home = out = at;
        homeRoom = room = outputs;
    }
    // Back to the first place: what `out` holds is given up.
    void Shrink() {
        if (!grown) return;
        grown.reset();
        out = home;
        room = homeRoom;
    }
    // Room for at least `outputs`, keeping what `out` holds.
    void Grow(std::size_t outputs) {
        if (room >= outputs) return;
        std::unique_ptr<unsigned char[]> bigger(new unsigned char[kHistory + outputs + kRoundRoom]);
        std::memcpy(bigger.get(), out, kHistory + size);
        grown = std::move(bigger);
        out = grown.get();
        room = outputs;
    }
};

// The stream's next 56 bits or more from bit `pos` of `data`.
inline std::uint64_t PeekBits(const unsigned char* data, std::uint64_t pos) {
    return Load64(data + (pos >> 3)) >> (pos & 7);
}

// Parses from bit `from` of `data` (a boundary or not) until at least
// `bits` bits are behind, and returns the boundary reached. The end marker
// is parsed over like any symbol: a parse that falls into step with the true
// one before it would have stopped there instead.
template <bool kAscii>
std::uint64_t ParseAhead(const unsigned char* data, unsigned dictBits, std::uint64_t from,
                         unsigned bits) {
    std::uint64_t pos = from;
    while (pos < from + bits)
        pos += fast::PeekToken<kAscii>(PeekBits(data, pos), dictBits).used;
    return pos;
}

// Where one phase of a decoding ended; positions relative to the piece's
// bit 0.
struct PhaseEnd {
    Stop stop;
    std::uint64_t pos; // the boundary reached
    std::size_t outputs;
};

// Copies `length` cells from `distance` back, as CopyMatch copies bytes;
// may write up to 7 cells past the end.
inline void CopyCells(std::uint16_t* dst, std::size_t distance, std::size_t length) {
    const std::uint16_t* src = dst - distance;
    std::uint16_t* const end = dst + length;
    if (distance >= 8) {
        do {
            std::memcpy(dst, src, 16);
            dst += 8;
            src += 8;
        } while (dst < end);
    } else {
        do {
            *dst++ = *src++;
        } while (dst < end);
    }
}

// FastSymbolInto's sink for cells: a cell below kUnknownCell is a byte, one
// at or above it stands for history byte (cell - kUnknownCell). It keeps the
// last output that may stand for a history byte: a repetition whose source
// starts at or before it may copy one.
struct CellSink {
    std::uint16_t* next;        // the next output's cell
    std::uint16_t* const first; // output 0's cell
    std::ptrdiff_t lastUnknown; // -1: the history only

    void Literal(unsigned byte) { *next++ = static_cast<std::uint16_t>(byte); }
    void Copy(unsigned distance, unsigned length) {
        const std::ptrdiff_t p = next - first;
        if (p - static_cast<std::ptrdiff_t>(distance) <= lastUnknown)
            lastUnknown = p + static_cast<std::ptrdiff_t>(length) - 1;
        CopyCells(next, distance, length);
        next += length;
    }
    std::size_t Outputs() const { return static_cast<std::size_t>(next - first); }
    // The last 4096 outputs are all bytes: no repetition can reach back
    // before the start any more.
    bool Known() const {
        const std::ptrdiff_t p = next - first;
        return p - static_cast<std::ptrdiff_t>(kHistory) > lastUnknown;
    }
};

// Decodes as cells from boundary `pos` of `data` while a repetition may
// still reach bytes before the start: until the last 4096 outputs are all
// known bytes (then returns with stop kReached and pos short of `stopAt`),
// or `stopAt` is reached or passed, the end marker, or `limit` outputs.
// Leaves the outputs as bytes in d.out (unknown ones with a stand-in value)
// and lists the unknown ones in d.unknown.
template <bool kAscii, unsigned kDictBits>
PhaseEnd CellPhase(const unsigned char* data, std::uint64_t pos, std::uint64_t stopAt,
                   std::size_t limit, Decoded& d) {
    std::uint16_t* const cells = d.cells + kHistory; // cells[-4096, 0): the history
    for (std::size_t i = 0; i < kHistory; ++i)
        d.cells[i] = static_cast<std::uint16_t>(kUnknownCell + i);
    CellSink sink{cells, cells, -1};
    std::size_t next = static_cast<std::size_t>(pos >> 3); // next byte to load
    std::uint64_t bits = Load64(data + next) >> (pos & 7);
    unsigned count = 56 - static_cast<unsigned>(pos & 7);
    next += 7;
    const auto position = [&] { return static_cast<std::uint64_t>(next) * 8 - count; };

    Stop stop = Stop::kReached;
    const std::size_t fastEnd = (stopAt >> 3) > 24 ? static_cast<std::size_t>(stopAt >> 3) - 24 : 0;
    bool done = false;
    while (next <= fastEnd && sink.Outputs() < limit) {
        bits |= Load64(data + next) << count;
        next += (63 - count) >> 3;
        count |= 56;
        if (fast::FastSymbolInto<kAscii, kDictBits>(bits, count, sink) == 0 ||
            (count >= kLongestSymbol &&
             fast::FastSymbolInto<kAscii, kDictBits>(bits, count, sink) == 0)) {
            stop = Stop::kEnd;
            done = true;
            break;
        }
        if (sink.Known()) {
            done = true;
            break;
        }
    }
    // Near the target: one symbol at a time.
    while (!done) {
        const std::uint64_t at = position();
        if (at >= stopAt) {
            stop = at == stopAt ? Stop::kReached : Stop::kOverran;
            break;
        }
        if (sink.Outputs() >= limit) {
            stop = Stop::kFull;
            break;
        }
        if (sink.Known()) break;
        bits |= Load64(data + next) << count;
        next += (63 - count) >> 3;
        count |= 56;
        if (fast::FastSymbolInto<kAscii, kDictBits>(bits, count, sink) == 0) {
            stop = Stop::kEnd;
            break;
        }
    }
    const std::size_t p = sink.Outputs();
    unsigned char* const out = d.out + kHistory;
    std::uint32_t* const unknown = d.unknown;
    std::size_t unknowns = 0;
    for (std::size_t i = 0; i < p; ++i) {
        const std::uint16_t c = cells[i];
        out[i] = static_cast<unsigned char>(c);
        unknown[unknowns] = static_cast<std::uint32_t>(i);
        unknowns += c >= kUnknownCell;
    }
    d.unknowns = unknowns;
    return {stop, position(), p};
}

// Decodes plain bytes into d.out from boundary `pos` of `data`, after
// `outputs` outputs (the 4096 before are known), until `stopAt` is reached
// or passed, the end marker, or d.room outputs.
template <bool kAscii, unsigned kDictBits>
PhaseEnd BytePhase(const unsigned char* data, std::uint64_t pos, std::uint64_t stopAt,
                   std::size_t outputs, Decoded& d) {
    unsigned char* const out = d.out;
    std::size_t op = kHistory + outputs;
    const std::size_t opLimit = kHistory + d.room;
    std::size_t next = static_cast<std::size_t>(pos >> 3); // next byte to load
    std::uint64_t bits = Load64(data + next) >> (pos & 7);
    unsigned count = 56 - static_cast<unsigned>(pos & 7);
    next += 7;
    const auto here = [&](Stop stop) {
        return PhaseEnd{stop, static_cast<std::uint64_t>(next) * 8 - count, op - kHistory};
    };

    // Rounds of one refill and one or two symbols while no round can reach
    // the target (a round ends at most 15 bytes after `next`).
    const std::size_t fastEnd = (stopAt >> 3) > 24 ? static_cast<std::size_t>(stopAt >> 3) - 24 : 0;
    while (next <= fastEnd && op < opLimit) {
        bits |= Load64(data + next) << count;
        next += (63 - count) >> 3;
        count |= 56;
        unsigned added;
        if constexpr (!kAscii) {
            if (fast::TwoLiterals(bits, count, out + op)) {
                op += 2;
                added = fast::FastSymbol<kAscii, kDictBits>(bits, count, out + op);
                if (added == 0) return here(Stop::kEnd);
                op += added;
                continue;
            }
        }
        added = fast::FastSymbol<kAscii, kDictBits>(bits, count, out + op);
        if (added == 0) return here(Stop::kEnd);
        op += added;
        if (count >= kLongestSymbol) {
            added = fast::FastSymbol<kAscii, kDictBits>(bits, count, out + op);
            if (added == 0) return here(Stop::kEnd);
            op += added;
        }
    }
    // Near the target: one symbol at a time, each boundary compared with it.
    for (;;) {
        const std::uint64_t at = static_cast<std::uint64_t>(next) * 8 - count;
        if (at >= stopAt) return here(at == stopAt ? Stop::kReached : Stop::kOverran);
        if (op >= opLimit) return here(Stop::kFull);
        bits |= Load64(data + next) << count;
        next += (63 - count) >> 3;
        count |= 56;
        const unsigned added = fast::FastSymbol<kAscii, kDictBits>(bits, count, out + op);
        if (added == 0) return here(Stop::kEnd);
        op += added;
    }
}

// BytePhase from where `e` ended, d.out growing (twice its room each time,
// keeping what it holds) while it fills, up to `limit` outputs.
template <bool kAscii, unsigned kDictBits>
PhaseEnd BytesGrowing(const unsigned char* data, PhaseEnd e, std::uint64_t stopAt,
                      std::size_t limit, Decoded& d) {
    for (;;) {
        d.size = e.outputs;
        d.Grow(std::min(limit, std::max(d.room, e.outputs + kMaxLength)));
        e = BytePhase<kAscii, kDictBits>(data, e.pos, stopAt, e.outputs, d);
        if (e.stop != Stop::kFull || d.room >= limit) return e;
        d.size = e.outputs;
        d.Grow(std::min(limit, 2 * d.room));
    }
}

// Decodes from boundary `start` of `data` (whose bit 0 is stream bit
// `base`) until `target` is reached or passed, or the end marker; with
// `knownHistory` the caller has put the 4096 bytes before `start` into
// d.out, without it the outputs are cells at first. The output grows up to
// `limit` outputs; stop kFull says the limit came first.
template <bool kAscii, unsigned kDictBits>
void DecodeStretch(const unsigned char* data, std::uint64_t base, std::uint64_t start,
                   std::uint64_t target, bool knownHistory, std::size_t limit, Decoded& d) {
    d.start = start;
    d.target = target;
    d.size = 0;
    d.unknowns = 0;
    d.cellOutputs = 0;
    d.stillCells = false;
    const std::uint64_t stopAt = target - base;
    PhaseEnd e{Stop::kReached, start - base, 0};
    if (!knownHistory) {
        d.Grow(std::min(limit, kCellLimit));
        e = CellPhase<kAscii, kDictBits>(data, e.pos, stopAt, std::min(limit, kCellLimit), d);
        d.cellOutputs = e.outputs;
        d.stillCells = !(e.stop == Stop::kReached && e.pos < stopAt);
    }
    if (knownHistory || (e.stop == Stop::kReached && e.pos < stopAt))
        e = BytesGrowing<kAscii, kDictBits>(data, e, stopAt, limit, d);
    d.stop = e.stop;
    d.end = base + e.pos;
    d.size = e.outputs;
}

// Goes on decoding d from where it stopped (a true boundary, its outputs and
// the 4096 bytes before them all known) until `target` is reached or passed,
// or the end marker, growing up to `limit` outputs.
template <bool kAscii, unsigned kDictBits>
void ContinueStretch(const unsigned char* data, std::uint64_t base, std::size_t limit, Decoded& d) {
    const PhaseEnd e = BytesGrowing<kAscii, kDictBits>(
        data, PhaseEnd{Stop::kFull, d.end - base, d.size}, d.target - base, limit, d);
    d.stop = e.stop;
    d.end = base + e.pos;
    d.size = e.outputs;
}

using StretchFn = void (*)(const unsigned char*, std::uint64_t, std::uint64_t, std::uint64_t, bool,
                           std::size_t, Decoded&);
using ContinueFn = void (*)(const unsigned char*, std::uint64_t, std::size_t, Decoded&);
using ParseFn = std::uint64_t (*)(const unsigned char*, unsigned, std::uint64_t, unsigned);

// The decoding functions for a stream's literal mode (0, 1) and window (4 to 6).
constexpr StretchFn kStretch[2][3] = {
    {DecodeStretch<false, 4>, DecodeStretch<false, 5>, DecodeStretch<false, 6>},
    {DecodeStretch<true, 4>, DecodeStretch<true, 5>, DecodeStretch<true, 6>}};
constexpr ContinueFn kContinue[2][3] = {
    {ContinueStretch<false, 4>, ContinueStretch<false, 5>, ContinueStretch<false, 6>},
    {ContinueStretch<true, 4>, ContinueStretch<true, 5>, ContinueStretch<true, 6>}};
constexpr ParseFn kParse[2] = {ParseAhead<false>, ParseAhead<true>};

StretchFn StretchFor(unsigned literalMode, unsigned dictBits) {
    return kStretch[literalMode][dictBits - 4];
}
ContinueFn ContinueFor(unsigned literalMode, unsigned dictBits) {
    return kContinue[literalMode][dictBits - 4];
}
ParseFn ParseFor(unsigned literalMode) {
    return kParse[literalMode];
}

// The threads and the memory ExplodeParallel decodes with, kept from one
// call to the next for the rest of the program: a program that decodes one
// stream and ends (as pellwick does) spends no time taking its threads down
// and giving the memory back (the system does both at the end, more
// cheaply), and one that decodes many starts its threads once. One call at
// a time uses them; a second call waits for the first.
class DecodingThreads {
  public:
    static DecodingThreads& Get() {
        static DecodingThreads* const threads = new DecodingThreads; // never destroyed
        return *threads;
    }

    std::mutex& Calls() { return calls_; }

    // Runs each job on a thread of its own; returns how many could be
    // started (the first ones of `jobs`).
    std::size_t Lend(std::vector<std::function<void()>> jobs) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t lent = 0;
        for (std::function<void()>& job : jobs) {
            if (lent == threads_.size()) {
                try {
                    const std::size_t me = threads_.size();
                    jobs_.emplace_back();
                    threads_.emplace_back([this, me] { Serve(me); });
                } catch (const std::system_error&) {
                    jobs_.pop_back();
                    break;
                }
            }
            jobs_[lent] = std::move(job);
            ++lent;
        }
        busy_ = lent;
        wake_.notify_all();
        return lent;
    }

    // Waits until every job lent out has returned.
    void WaitForJobs() {
        std::unique_lock<std::mutex> lock(mutex_);
        returned_.wait(lock, [this] { return busy_ == 0; });
    }

    // A block of at least `bytes`, kept for the next call.
    unsigned char* Memory(std::size_t bytes) {
        if (memoryBytes_ < bytes) {
            memory_.reset();
            memory_.reset(new unsigned char[bytes]);
            memoryBytes_ = bytes;
        }
        return memory_.get();
    }

  private:
    DecodingThreads() = default;

    void Serve(std::size_t me) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this, me] { return static_cast<bool>(jobs_[me]); });
            std::function<void()> job = std::move(jobs_[me]);
            jobs_[me] = nullptr;
            lock.unlock();
            job();
            lock.lock();
            if (--busy_ == 0) returned_.notify_all();
        }
    }

    std::mutex calls_;
    std::mutex mutex_; // guards everything below
    std::condition_variable wake_;
    std::condition_variable returned_;
    std::deque<std::thread> threads_; // never joined: they end with the program
    std::deque<std::function<void()>> jobs_;
    std::size_t busy_ = 0;
    std::unique_ptr<unsigned char[]> memory_;
    std::size_t memoryBytes_ = 0;
};

// `history` (the last 4096 bytes of an output) after `count` more bytes.
void KeepLast(unsigned char* history, const unsigned char* data, std::size_t count) {
    if (count >= kHistory) {
        std::memcpy(history, data + count - kHistory, kHistory);
    } else {
        std::memmove(history, history + count, kHistory - count);
        std::memcpy(history + kHistory - count, data, count);
    }
}

// Decodes with the true history in d.out's first 4096 bytes from the true
// boundary `from` of `data` (whose bit 0 is stream bit `base`) to `target`
// (or past it, or to the end marker), writing each time d's room is full and
// keeping `history` as the last 4096 bytes written. Returns where it stopped
// (d.stop, d.end), never kFull.
void DecodeWriting(StretchFn stretch, const unsigned char* data, std::uint64_t base,
                   std::uint64_t from, std::uint64_t target, Decoded& d, unsigned char* history,
                   ExplodeWriteFn write, void* param) {
    for (;;) {
        std::memcpy(d.out, history, kHistory);
        stretch(data, base, from, target, true, d.room, d);
        if (d.size > 0) {
            write(d.out + kHistory, static_cast<unsigned>(d.size), param);
            KeepLast(history, d.out + kHistory, d.size);
        }
        if (d.stop != Stop::kFull) return;
        from = d.end;
    }
}

// The rest of a stream from boundary `pos` of `input` (`size` bytes, bit 0
// at stream bit 0 of input[0]) by Explode's careful rules.
int DecodeRest(unsigned literalMode, unsigned dictBits, const unsigned char* history,
               const unsigned char* input, std::size_t size, std::uint64_t pos,
               ExplodeWriteFn write, void* param) {
    detail::ResumePoint at;
    at.literalMode = literalMode;
    at.dictBits = dictBits;
    at.history = history;
    at.input = input + (pos >> 3);
    at.inputSize = size - static_cast<std::size_t>(pos >> 3);
    at.firstBit = static_cast<unsigned>(pos & 7);
    return detail::ExplodeResume(at, write, param);
}

// One piece of the stream: its own bytes, the next piece's first kOverlap
// bytes after them, zero padding; and what a thread decoded of it.
struct Slot {
    std::size_t index = 0;
    std::size_t size = 0; // valid bytes in data
    unsigned char* data = nullptr;
    bool last = false; // the last piece: it ends near the end of the stream
    Decoded decoded;
    bool done = false; // decoded (guarded by the pipeline's mutex)
};

// The calling thread reads the pieces and takes them back in order; the
// decoding threads decode them; one writing thread writes the pieces taken
// back, in order, while the calling thread goes on. A slot is used again
// once its piece is written.
class Pipeline {
  public:
    Pipeline(ExplodeReadFn read, ExplodeWriteFn write, void* param,
             const ParallelExplodeSettings& settings)
        : read_(read), write_(write), param_(param), counts_(settings.counts) {
        // Pieces of kPieceBytes, a few for each thread: a piece's start costs
        // (its first outputs are cells), and so do every thread and the
        // memory its pieces touch; past kMostThreads the writing thread is
        // the limit.
        threads_ = std::min(settings.threads, kMostThreads);
        if (settings.sizeHint != 0) {
            const std::size_t enough = settings.sizeHint / (kPiecesPerThread * kPieceBytes);
            threads_ = static_cast<unsigned>(std::clamp<std::size_t>(enough, 1, threads_));
        }
        pieceBytes_ =
            std::max(settings.pieceBytes != 0 ? settings.pieceBytes : kPieceBytes, kOverlap);
        // Outputs a thread decodes of one piece: room for 4 times its bytes
        // at first (most streams come to 2 to 4), growing to 32 times.
        firstRoom_ = 4 * pieceBytes_;
        outputLimit_ = std::max<std::size_t>(32 * pieceBytes_, std::size_t{1} << 20);
        // A piece being read, one per thread decoding, a few taken back and
        // waiting to be written: all in one block of memory, given back in
        // one piece at the end.
        slots_.resize(static_cast<std::size_t>(threads_) + 4);
        const std::size_t dataBytes = Rounded(pieceBytes_ + kOverlap + kPadding);
        const std::size_t outBytes = Rounded(kHistory + firstRoom_ + kRoundRoom);
        const std::size_t cellBytes = Rounded((kHistory + kCellLimit + kRoundRoom) * 2);
        const std::size_t listBytes = Rounded((kCellLimit + kRoundRoom) * 4);
        const std::size_t slotBytes = dataBytes + outBytes + cellBytes + listBytes;
        unsigned char* const memory =
            DecodingThreads::Get().Memory(slots_.size() * slotBytes + outBytes + 64);
        unsigned char* at = memory + (64 - reinterpret_cast<std::uintptr_t>(memory) % 64) % 64;
        for (Slot& slot : slots_) {
            slot.data = at;
            slot.decoded.Place(at + dataBytes, firstRoom_);
            slot.decoded.cells = reinterpret_cast<std::uint16_t*>(at + dataBytes + outBytes);
            slot.decoded.unknown =
                reinterpret_cast<std::uint32_t*>(at + dataBytes + outBytes + cellBytes);
            at += slotBytes;
        }
        here_.Place(at, firstRoom_);
        std::memset(history_, 0, sizeof history_);
    }

    ~Pipeline() { StopThreads(); }

    int Run();

    static constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
    static constexpr std::size_t kPiecesPerThread = 2;
    static constexpr unsigned kMostThreads = 8;
    static constexpr std::size_t kSmallestStream = 2 * kPiecesPerThread * kPieceBytes;

  private:
    // The last piece is decoded by a thread when it holds at least this
    // much: its start's look-ahead and its end's, a little before the end.
    static constexpr std::size_t kSmallestLast = 2 * kOverlap;

    static std::size_t Rounded(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

    Slot& SlotOf(std::size_t index) { return slots_[index % slots_.size()]; }

    std::size_t ReadFully(unsigned char* buffer, std::size_t capacity);
    bool ReadPiece(std::size_t index);
    void Dispatch(std::size_t index);
    void Decode(Slot& slot);
    void Work();
    void WriteQueued();
    void StartThreads();
    void StopThreads();
    void Remember(const unsigned char* data, std::size_t count);
    void WaitUntilWritten();
    void Written();
    bool TakeBack(Slot& slot);
    bool DecodeHere(const Slot& slot, std::uint64_t from, std::uint64_t target);
    int Tail(std::size_t endSlot);
    int ReadFirstPiece();
    std::size_t ReadAndTakeBack();

    ExplodeReadFn read_;
    ExplodeWriteFn write_;
    void* param_;
    ParallelExplodeCounts* counts_;
    unsigned threads_ = 0;
    std::size_t pieceBytes_ = 0;
    std::size_t firstRoom_ = 0;
    std::size_t outputLimit_ = 0;
    unsigned literalMode_ = 0;
    unsigned dictBits_ = 0;
    StretchFn stretch_ = nullptr;
    ContinueFn continue_ = nullptr;
    ParseFn parse_ = nullptr;
    bool ended_ = false; // read returned 0

    std::vector<Slot> slots_;
    std::size_t workers_ = 0;         // decoding threads lent to this pipeline
    bool writer_ = false;             // a writing thread is lent as well
    std::mutex mutex_;                // guards everything below it
    std::condition_variable work_;    // a piece was queued to decode, or quit
    std::condition_variable writes_;  // a piece was queued to write, or quit
    std::condition_variable changed_; // a piece was decoded or written
    std::deque<Slot*> queue_;         // to decode
    std::deque<Slot*> toWrite_;       // taken back, to write
    std::size_t written_ = 0;         // pieces written
    std::size_t queuedToWrite_ = 0;   // pieces handed to the writer, or written here
    bool quit_ = false;

    // The calling thread's state while it takes the pieces back.
    std::uint64_t truePos_ = 16;      // the true parse's next boundary
    bool endMarker_ = false;          // the true parse met the end marker
    unsigned char history_[kHistory]; // the last 4096 bytes taken back
    Decoded here_;                    // what the calling thread decodes itself
};

std::size_t Pipeline::ReadFully(unsigned char* buffer, std::size_t capacity) {
    std::size_t got = 0;
    while (got < capacity && !ended_) {
        const std::size_t want = capacity - got;
        const unsigned asked = static_cast<unsigned>(std::min<std::size_t>(want, 1u << 30));
        std::size_t n = read_(buffer + got, asked, param_);
        if (n > asked) n = asked;
        if (n == 0) {
            ended_ = true;
            break;
        }
        got += n;
    }
    return got;
}

// Reads piece `index` into its slot and the first bytes of it into the
// piece before. False when there was nothing left to read.
bool Pipeline::ReadPiece(std::size_t index) {
    Slot& slot = SlotOf(index);
    slot.index = index;
    slot.last = false;
    slot.done = false;
    slot.decoded.Shrink(); // the piece before in this slot is written
    const std::size_t got = ReadFully(slot.data, pieceBytes_);
    slot.size = got;
    std::memset(slot.data + got, 0, pieceBytes_ + kOverlap + kPadding - got);
    if (index > 0) {
        Slot& before = SlotOf(index - 1);
        const std::size_t copied = std::min(got, kOverlap);
        std::memcpy(before.data + pieceBytes_, slot.data, copied);
        before.size += copied;
    }
    return got > 0;
}

void Pipeline::Decode(Slot& slot) {
    const unsigned char* data = slot.data;
    const std::uint64_t base = static_cast<std::uint64_t>(slot.index) * pieceBytes_ * 8;
    // A piece ends where the next one starts; the last one a little before
    // the end of the stream, which Explode's own rules decode.
    const std::size_t targetFrom = slot.last ? slot.size - kOverlap : pieceBytes_;
    const std::uint64_t target = base + parse_(data, dictBits_, targetFrom * 8, kLookAheadBits);
    slot.decoded.size = 0;
    if (slot.index == 0) {
        // The stream's start: a true boundary with the zero-filled history.
        std::memset(slot.decoded.out, 0, kHistory);
        stretch_(data, base, 16, target, true, outputLimit_, slot.decoded);
        return;
    }
    const std::uint64_t start = base + parse_(data, dictBits_, 0, kLookAheadBits);
    stretch_(data, base, start, target, false, outputLimit_, slot.decoded);
}

void Pipeline::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Slot* slot = queue_.front();
        queue_.pop_front();
        lock.unlock();
        Decode(*slot);
        lock.lock();
        slot->done = true;
        changed_.notify_all();
    }
}

// The writing thread: the pieces taken back, in order.
void Pipeline::WriteQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        writes_.wait(lock, [this] { return quit_ || !toWrite_.empty(); });
        if (toWrite_.empty()) return;
        Slot* slot = toWrite_.front();
        lock.unlock();
        const Decoded& d = slot->decoded;
        if (d.size > 0) write_(d.out + kHistory, static_cast<unsigned>(d.size), param_);
        lock.lock();
        toWrite_.pop_front();
        ++written_;
        changed_.notify_all();
    }
}

void Pipeline::StartThreads() {
    std::vector<std::function<void()>> jobs;
    jobs.emplace_back([this] { WriteQueued(); });
    for (unsigned i = 0; i < threads_; ++i)
        jobs.emplace_back([this] { Work(); });
    const std::size_t lent = DecodingThreads::Get().Lend(std::move(jobs));
    // Without a writing thread the pieces are written by the calling thread,
    // without decoding threads decoded by it.
    writer_ = lent > 0;
    workers_ = lent > 0 ? lent - 1 : 0;
}

void Pipeline::StopThreads() {
    if (!writer_ && workers_ == 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        queue_.clear();
    }
    work_.notify_all();
    writes_.notify_all();
    DecodingThreads::Get().WaitForJobs();
    writer_ = false;
    workers_ = 0;
}

void Pipeline::Dispatch(std::size_t index) {
    Slot& slot = SlotOf(index);
    if (counts_ != nullptr) ++counts_->pieces;
    if (workers_ == 0) {
        // No thread could be started: decode it here.
        Decode(slot);
        slot.done = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(&slot);
    }
    work_.notify_one();
}

// Keeps the last 4096 bytes of the true output.
void Pipeline::Remember(const unsigned char* data, std::size_t count) {
    KeepLast(history_, data, count);
}

// Waits until the writing thread has written every piece handed to it, so
// that the calling thread may write itself.
void Pipeline::WaitUntilWritten() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return written_ == queuedToWrite_; });
}

// A piece the calling thread has written itself.
void Pipeline::Written() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++queuedToWrite_;
    ++written_;
}

// Decodes on the calling thread from the true boundary `from` of `slot`'s
// bytes to `target` (or past it, or to the end marker), writing as it goes.
// Returns false at the end marker.
bool Pipeline::DecodeHere(const Slot& slot, std::uint64_t from, std::uint64_t target) {
    WaitUntilWritten();
    const std::uint64_t base = static_cast<std::uint64_t>(slot.index) * pieceBytes_ * 8;
    DecodeWriting(stretch_, slot.data, base, from, target, here_, history_, write_, param_);
    if (here_.stop == Stop::kEnd) return false;
    truePos_ = here_.end;
    return true;
}

// Takes piece `slot` back, decoded: fills in its unknown bytes, decodes
// again what the thread could not decode truly (a piece the true parse did
// not meet at its start, the rest of one that ran out of room), hands it to
// the writing thread and moves the true parse on. Returns false once the
// end marker was met.
bool Pipeline::TakeBack(Slot& slot) {
    Decoded& d = slot.decoded;
    const std::uint64_t base = static_cast<std::uint64_t>(slot.index) * pieceBytes_ * 8;
    unsigned char* const out = d.out + kHistory;
    if (d.start != truePos_) {
        // The true parse did not meet the piece's start: decode it again
        // from where the true parse is, with the true history.
        if (counts_ != nullptr) ++counts_->outOfStep;
        std::memcpy(d.out, history_, kHistory);
        stretch_(slot.data, base, truePos_, d.target, true, outputLimit_, d);
    } else {
        if (counts_ != nullptr) {
            ++counts_->inStep;
            counts_->cellOutputs += d.cellOutputs;
        }
        const std::uint16_t* const cells = d.cells + kHistory;
        for (std::size_t k = 0; k < d.unknowns; ++k) {
            const std::uint32_t i = d.unknown[k];
            out[i] = history_[cells[i] - kUnknownCell];
        }
        if (d.stop == Stop::kFull && d.stillCells) {
            // Cells for too long: the rest in plain bytes, now that the
            // piece's last 4096 outputs are true bytes.
            if (counts_ != nullptr) ++counts_->continued;
            continue_(slot.data, base, outputLimit_, d);
        }
    }
    Remember(d.out + kHistory, d.size);
    if (writer_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            toWrite_.push_back(&slot);
            ++queuedToWrite_;
        }
        writes_.notify_one();
    } else {
        if (d.size > 0) write_(d.out + kHistory, static_cast<unsigned>(d.size), param_);
        Written();
    }
    switch (d.stop) {
    case Stop::kEnd:
        return false;
    case Stop::kFull:
        // More than a piece may hold: the rest as the calling thread goes.
        if (counts_ != nullptr) ++counts_->continued;
        return DecodeHere(slot, d.end, d.target);
    case Stop::kReached:
    case Stop::kOverran:
        truePos_ = d.end;
        return true;
    }
    return true;
}

// The end of the stream, from the true parse's boundary, through the
// one-thread decoder: the slots up to endSlot - 1 hold the rest of the input.
int Pipeline::Tail(std::size_t endSlot) {
    const std::uint64_t fromByte = truePos_ >> 3;
    const auto firstSlot = static_cast<std::size_t>(fromByte / pieceBytes_);
    std::vector<unsigned char> rest;
    for (std::size_t i = firstSlot; i < endSlot; ++i) {
        const Slot& s = SlotOf(i);
        const std::uint64_t first = static_cast<std::uint64_t>(i) * pieceBytes_;
        const std::size_t own = std::min(s.size, pieceBytes_);
        const std::size_t skip =
            fromByte > first
                ? static_cast<std::size_t>(std::min<std::uint64_t>(fromByte - first, own))
                : 0;
        rest.insert(rest.end(), s.data + skip, s.data + own);
    }
    if (counts_ != nullptr) counts_->tailBytes = rest.size();
    return DecodeRest(literalMode_, dictBits_, history_, rest.data(), rest.size(), truePos_ & 7,
                      write_, param_);
}

// The first piece, with the checks Explode makes on its first read: 0, or
// the result that refuses the stream.
int Pipeline::ReadFirstPiece() {
    Slot& first = slots_[0];
    const auto asked = static_cast<unsigned>(pieceBytes_);
    std::size_t got = read_(first.data, asked, param_);
    if (got > asked) got = asked;
    if (const int refused = detail::StartCheck(first.data, got); refused != 0) return refused;
    literalMode_ = first.data[0];
    dictBits_ = first.data[1];
    stretch_ = StretchFor(literalMode_, dictBits_);
    continue_ = ContinueFor(literalMode_, dictBits_);
    parse_ = ParseFor(literalMode_);
    got += ReadFully(first.data + got, pieceBytes_ - got);
    first.size = got;
    std::memset(first.data + got, 0, pieceBytes_ + kOverlap + kPadding - got);
    return 0;
}

// Reads the pieces, hands them to the decoding threads and takes them back
// in order, until the end marker or the end of the input; returns the
// number of pieces read.
std::size_t Pipeline::ReadAndTakeBack() {
    std::size_t read = 1;       // pieces read
    std::size_t dispatched = 0; // pieces handed to the decoding threads
    std::size_t taken = 0;      // pieces taken back
    bool more = slots_[0].size == pieceBytes_ && !ended_;
    const auto decoded = [this](const Slot& slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        return slot.done;
    };
    // A slot is free for the next piece once the piece it held is written.
    const auto freeSlot = [this, &read] { return read < written_ + slots_.size(); };
    const auto slotFree = [this, &freeSlot] {
        std::lock_guard<std::mutex> lock(mutex_);
        return freeSlot();
    };
    while (!endMarker_) {
        // Take back every piece decoded by now, in order, so that the
        // writing thread has work early.
        if (taken < dispatched && decoded(SlotOf(taken))) {
            if (!TakeBack(SlotOf(taken))) endMarker_ = true;
            ++taken;
            continue;
        }
        // Read the next piece into a slot whose piece is written, and hand
        // out the piece before it now that its look-ahead is in.
        if (more && slotFree()) {
            if (!ReadPiece(read)) {
                more = false;
                continue;
            }
            const std::size_t size = SlotOf(read).size;
            ++read;
            if (size >= kOverlap) Dispatch(dispatched++);
            if (size < pieceBytes_ || ended_) {
                more = false;
                // The piece the stream ends in, when it is long enough to end
                // far enough from the end.
                Slot& last = SlotOf(dispatched);
                if (dispatched < read && last.size >= kSmallestLast) {
                    last.last = true;
                    Dispatch(dispatched++);
                }
            }
            continue;
        }
        if (taken < dispatched) {
            // Nothing to read: wait for the next piece.
            Slot& slot = SlotOf(taken);
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&slot] { return slot.done; });
            continue;
        }
        if (!more) break;
        // Every slot holds a piece not yet written: wait for the writer.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, freeSlot);
    }
    return read;
}

int Pipeline::Run() {
    if (const int refused = ReadFirstPiece(); refused != 0) return refused;
    StartThreads();
    const std::size_t read = ReadAndTakeBack();
    WaitUntilWritten();
    StopThreads();
    if (endMarker_) {
        write_(history_, 0, param_); // the last write, as Explode makes one
        return kExplodeOk;
    }
    return Tail(read);
}

} // namespace

ExplodeOutputBuffer::ExplodeOutputBuffer() = default;
ExplodeOutputBuffer::~ExplodeOutputBuffer() = default;

int ExplodeMemory(const unsigned char* data, std::size_t size, ExplodeWriteFn write, void* param,
                  ExplodeOutputBuffer& buffer) {
    // Explode's checks of its first read, which would bring the whole of a
    // short stream.
    if (const int refused = detail::StartCheck(data, size); refused != 0) return refused;
    const unsigned literalMode = data[0];
    const unsigned dictBits = data[1];

    unsigned char history[kHistory] = {};
    std::uint64_t pos = 16;
    if (size >= 2 * kOverlap) {
        // All but the last bytes into the buffer, written whenever it is
        // full; a boundary a little before the end found as a piece's is.
        const std::uint64_t target =
            ParseFor(literalMode)(data, dictBits, (size - kOverlap) * 8, kLookAheadBits);
        if (!buffer.out_) buffer.out_.reset(new unsigned char[kHistory + kBufferRoom + kRoundRoom]);
        Decoded d;
        d.Place(buffer.out_.get(), kBufferRoom);
        DecodeWriting(StretchFor(literalMode, dictBits), data, 0, pos, target, d, history, write,
                      param);
        if (d.stop == Stop::kEnd) {
            write(history, 0, param); // the last write, as Explode makes one
            return kExplodeOk;
        }
        pos = d.end;
    }
    // The end of the stream by Explode's careful rules.
    return DecodeRest(literalMode, dictBits, history, data, size, pos, write, param);
}

bool WorthDecodingInPieces(std::uint64_t size) {
    return size == 0 || size >= Pipeline::kSmallestStream;
}

int ExplodeParallel(ExplodeReadFn read, ExplodeWriteFn write, void* param,
                    const ParallelExplodeSettings& settings) {
    const bool small = settings.pieceBytes == 0 && !WorthDecodingInPieces(settings.sizeHint);
    if (settings.threads == 0 || small) return Explode(read, write, param);
    const std::lock_guard<std::mutex> call(DecodingThreads::Get().Calls());
    Pipeline pipeline(read, write, param, settings);
    return pipeline.Run();
}

} // namespace pellwick
