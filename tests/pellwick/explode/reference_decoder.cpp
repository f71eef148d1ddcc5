/*
 * Decodes a compressed stream either with Explode or with the plain Reference class and returns
 * the outcome as a DecodeRun. In both cases a Source hands out the input by the chunk plan and
 * logs the reads; writes are logged by RecordWrite for Explode and by Reference::Write for the
 * reference. Reference picks its bits straight out of the whole stream by index. It calls Serve
 * with a null buffer, so that reads and the end of input fall where a buffered decoder would meet
 * them.
 */
#include "reference_decoder.h"

#include "explode.h"
#include "format_codes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace explode_test {
namespace {

namespace f = implode_format;

// "R12", "W4096": one logged callback call.
std::string Event(char kind, std::size_t n) {
    std::string e(1, kind);
    e += std::to_string(n);
    return e;
}

// Serves a stream by a chunk plan and logs every call.
struct Source {
    // Borrowed, so the stream must outlive the Source.
    const Bytes* stream = nullptr;
    ChunkPlan plan;
    std::size_t served = 0;
    bool sawEnd = false;
    DecodeRun* run = nullptr;

    // The call is counted before the size is chosen, so plan.first applies to call 1 alone. With a
    // 10-byte stream and a plan of 5 then 3, the calls return 5, 3, 2 and 0. A null buffer skips
    // the copy but still advances and logs.
    unsigned Serve(unsigned char* buffer, unsigned capacity) {
        if (sawEnd) run->readAfterEnd = true;
        if (capacity != pellwick::kExplodeReadSize) run->badCapacity = true;
        ++run->readCalls;
        const unsigned want = run->readCalls == 1 ? plan.first : plan.chunk;
        const std::size_t n = std::min<std::size_t>({want, capacity, stream->size() - served});
        if (buffer != nullptr && n > 0) std::memcpy(buffer, stream->data() + served, n);
        served += n;
        if (n == 0) sawEnd = true;
        run->events.push_back(Event('R', n));
        return static_cast<unsigned>(n);
    }
};

// RunExplode points source.run at this object's own run, so a Recorder must stay where it is once
// set up.
struct Recorder {
    Source source;
    DecodeRun run;
};

unsigned RecordRead(unsigned char* buffer, unsigned capacity, void* param) {
    return static_cast<Recorder*>(param)->source.Serve(buffer, capacity);
}

void RecordWrite(const unsigned char* buffer, unsigned count, void* param) {
    auto& run = static_cast<Recorder*>(param)->run;
    run.events.push_back(Event('W', count));
    run.writeSizes.push_back(count);
    run.output.insert(run.output.end(), buffer, buffer + count);
}

// ---- The reference decoder ------------------------------------------------

// The length symbols' codes alone, for the prefix search.
const std::array<f::Code, 16>& LengthCodes() {
    static const std::array<f::Code, 16> codes = [] {
        std::array<f::Code, 16> c{};
        for (unsigned s = 0; s < 16; ++s)
            c[s] = f::kLengthSymbols[s].code;
        return c;
    }();
    return codes;
}

// Symbol returns 0-255 for a literal and 256 plus the length value for a repetition. The largest
// value is 262 + 255 = 517, which gives 773. The error mark lies one above that, so a single
// comparison catches both.
constexpr unsigned kEnd = 773;
constexpr unsigned kError = 774;

class Reference {
  public:
    Reference(const Bytes& stream, ChunkPlan plan) : s_(stream) {
        src_.stream = &stream;
        src_.plan = plan;
        src_.run = &run_;
    }

    DecodeRun Run() {
        // Only the first read is judged: 4 bytes or fewer give result 3, even if later reads would
        // bring more. The header checks return without logging a write.
        if (src_.Serve(nullptr, pellwick::kExplodeReadSize) <= 4) return Finish(3, false);
        if (s_[1] < 4 || s_[1] > 6) return Finish(1, false);
        if (s_[0] > 1) return Finish(2, false);
        ascii_ = s_[0] == 1;
        dictBits_ = s_[1];
        loaded_ = 1; // the bit buffer starts with byte 2
        consumed_ = 0;
        for (;;) {
            const unsigned symbol = Symbol();
            if (symbol >= kEnd) return Finish(symbol == kEnd ? 0 : 4, true);
            if (symbol < 256) {
                Put(static_cast<unsigned char>(symbol));
            } else {
                // Symbol 256 is the shortest repetition, 2 bytes, and 772 the longest, 518.
                const unsigned length = symbol - 254;
                const unsigned distance = Distance(length);
                if (distance == 0) return Finish(4, true);
                // Copying byte by byte lets a repetition overlap its own output: distance 1
                // repeats the last byte length times.
                for (unsigned i = 0; i < length; ++i) {
                    const std::size_t at = out_.size();
                    Put(at >= distance ? out_[at - distance] : 0); // zero-filled history
                }
            }
            // Fewer than 4096 bytes are pending before a symbol and it adds at most 518, so one
            // write is enough. Writing here keeps it ahead of any read the next symbol causes.
            while (out_.size() - written_ >= 4096) { // at most once per symbol
                Write(4096);
            }
        }
    }

  private:
    DecodeRun Finish(int result, bool lastWrite) {
        // Logged even when nothing is pending, as "W0".
        if (lastWrite) Write(out_.size() - written_);
        run_.result = result;
        return run_;
    }
    void Put(unsigned char b) { out_.push_back(b); }
    void Write(std::size_t n) {
        run_.events.push_back(Event('W', n));
        run_.writeSizes.push_back(static_cast<unsigned>(n));
        run_.output.insert(run_.output.end(), out_.begin() + static_cast<std::ptrdiff_t>(written_),
                           out_.begin() + static_cast<std::ptrdiff_t>(written_ + n));
        written_ += n;
    }

    // Bit i of the bit stream (0 past the end of the stream).
    unsigned BitAt(std::size_t i) const {
        // Bit 11 is bit 3 of byte 3, as the two header bytes are skipped.
        const std::size_t byte = 2 + i / 8;
        return byte < s_.size() ? (s_[byte] >> (i % 8)) & 1u : 0u;
    }
    std::uint32_t Peek(unsigned n) const {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v |= BitAt(consumed_ + i) << i;
        return v;
    }

    // The format's drop: the buffer holds 8 * loaded - consumed bits and must
    // keep 8 after the drop; one more byte is loaded when it would not, and
    // the next block read when the delivered bytes are used up.
    bool Drop(unsigned n) {
        // One extra byte is enough because n is at most 8. From the start, 8 bits held, Drop(1)
        // loads a byte and leaves 15. With no byte left to load it fails, although the n bits
        // themselves may be present, and consumes nothing.
        if (8 * loaded_ - consumed_ - 8 < n) {
            if (2 + loaded_ >= src_.served) {
                if (ended_) return false;
                if (src_.Serve(nullptr, pellwick::kExplodeReadSize) == 0) {
                    ended_ = true;
                    return false;
                }
            }
            ++loaded_;
        }
        consumed_ += n;
        return true;
    }

    // Plain prefix decoding, bit by bit.
    template <std::size_t N> unsigned Prefix(const std::array<f::Code, N>& codes) const {
        // No code is a prefix of another, so the first length that matches is the right one.
        // Nothing is consumed; the caller drops the code's bits.
        for (unsigned length = 1; length <= 16; ++length) {
            const std::uint32_t v = Peek(length);
            for (std::size_t s = 0; s < N; ++s) {
                if (codes[s].bits == length && codes[s].value == v) return static_cast<unsigned>(s);
            }
        }
        return 0; // not reached: the codes are complete
    }

    unsigned Symbol() {
        if (Peek(1) == 1) {
            if (!Drop(1)) return kError;
            const unsigned s = Prefix(LengthCodes());
            if (!Drop(f::kLengthSymbols[s].code.bits)) return kError;
            unsigned value = f::kLengthSymbols[s].base;
            const unsigned extra = f::kLengthSymbols[s].extra;
            if (extra > 0) {
                const unsigned x = Peek(extra);
                // The end value may use up the last of the input, so a failed drop is an error
                // only for other values.
                if (!Drop(extra) && value + x != f::kEndLengthValue) return kError;
                value += x;
            }
            // Length symbol 9 has base 10; extra bits of 3 make 13, so 269 is returned and Run
            // copies 15 bytes.
            return value + 256;
        }
        if (!Drop(1)) return kError;
        if (!ascii_) {
            const unsigned b = Peek(8);
            return Drop(8) ? b : kError;
        }
        const unsigned v = Prefix(f::LiteralCodes());
        const unsigned length = f::LiteralCodes()[v].bits;
        const unsigned code = f::LiteralCodes()[v].value;
        // The format drops a long code in two steps: 4, 6 or 8 bits, then the rest.
        unsigned first = 0;
        // A code whose low 8 bits are zero drops 8 first, one with only the low 6 zero drops 6,
        // others 4. A single drop of 12 bits could leave fewer than 8 in the buffer, since each
        // call loads one byte at most.
        if (length > 8) first = (code & 0xFF) == 0 ? 8 : (code & 0x3F) != 0 ? 4 : 6;
        if (first > 0 && !Drop(first)) return kError;
        return Drop(length - first) ? v : kError;
    }

    // Returns 0 on failure, which no real distance can be because of the + 1. Symbol 3 with 4 low
    // bits of 5 gives 48 + 5 + 1 = 54; the largest is 4096.
    unsigned Distance(unsigned length) {
        const unsigned d = Prefix(f::kDistanceCodes);
        if (!Drop(f::kDistanceCodes[d].bits)) return 0;
        const unsigned low = length == 2 ? 2 : dictBits_;
        const unsigned x = Peek(low);
        if (!Drop(low)) return 0;
        return ((d << low) | x) + 1;
    }

    const Bytes& s_;
    Source src_;
    DecodeRun run_;
    bool ascii_ = false;
    unsigned dictBits_ = 0;
    // Bytes taken into the modelled bit buffer, counted from byte 2; consumed_ counts bits from
    // the same point.
    std::size_t loaded_ = 0;
    std::size_t consumed_ = 0;
    bool ended_ = false;
    Bytes out_;
    // How much of out_ has been written; out_ itself is kept whole as the history for repetitions.
    std::size_t written_ = 0;
};

} // namespace

DecodeRun RunExplode(const Bytes& stream, ChunkPlan plan) {
    Recorder r;
    r.source.stream = &stream;
    r.source.plan = plan;
    r.source.run = &r.run;
    r.run.result = pellwick::Explode(RecordRead, RecordWrite, &r);
    return r.run;
}

DecodeRun RunReference(const Bytes& stream, ChunkPlan plan) {
    return Reference(stream, plan).Run();
}

} // namespace explode_test
