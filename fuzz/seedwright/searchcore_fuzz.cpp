// The search core over bytes in memory, against a byte-by-byte pass of the
// same rules. Input layout:
//   byte 0   bit 0: ignore case; bits 1-2: vector level (0 scalar, 1 SSE2,
//            2+ the best there is); bits 3-7: piece size for a source that
//            hands out views of that many bytes (0: the whole memory)
//   byte 1   needle length (low 4 bits, 0-15) and `from` (high 4 bits, as
//            an offset into the haystack)
//   then     the needle, the replacement (same length) and the haystack
// Checks: scans from `from` and from 0, every match in order, and Replace
// All from the first match agree with the plain pass; no memory fault.
#include "host/cp1252.h"
#include "nameeditor/searchcore.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace seedwright::search;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Plain {
    std::string bytes, needle;
    CaseMode mode;
    unsigned char fold(char c) const {
        const auto b = static_cast<unsigned char>(c);
        return mode == CaseMode::Sensitive ? b : seedwright::cp1252::upper(b);
    }
    ScanResult scan(std::int64_t from) const {
        const auto size = static_cast<std::int64_t>(bytes.size());
        const auto len = static_cast<std::int64_t>(needle.size());
        std::int64_t pos = from;
        for (;;) {
            if (pos > size - len) return {-1, pos};
            std::int64_t k = 0;
            while (k < len && fold(bytes[static_cast<std::size_t>(pos + k)]) ==
                                  fold(needle[static_cast<std::size_t>(k)]))
                ++k;
            if (k == len) return {pos, pos};
            pos += k + 1;
        }
    }
};

class Pieces final : public ByteSource {
  public:
    Pieces(std::string& bytes, std::int64_t piece) : bytes_(bytes), piece_(piece) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::span<const Byte> view(std::int64_t offset) override {
        if (offset < 0 || offset >= size()) return {};
        const std::int64_t end =
            piece_ > 0 ? std::min(size(), (offset / piece_ + 1) * piece_) : size();
        return {reinterpret_cast<const Byte*>(bytes_.data()) + offset,
                static_cast<std::size_t>(end - offset)};
    }
    bool write(std::int64_t offset, std::span<const Byte> b) override {
        if (offset < 0 || offset + static_cast<std::int64_t>(b.size()) > size()) return false;
        for (std::size_t i = 0; i < b.size(); ++i)
            bytes_[static_cast<std::size_t>(offset) + i] = static_cast<char>(b[i]);
        return true;
    }

  private:
    std::string& bytes_;
    std::int64_t piece_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t len = data[1] & 15;
    const std::int64_t fromSeed = data[1] >> 4;
    data += 2;
    size -= 2;
    if (size < 2 * len) return 0;
    const std::string needle(reinterpret_cast<const char*>(data), len);
    const std::string replacement(reinterpret_cast<const char*>(data + len), len);
    Plain plain{std::string(reinterpret_cast<const char*>(data + 2 * len), size - 2 * len), needle,
                (flags & 1) ? CaseMode::IgnoreCase : CaseMode::Sensitive};
    const int levelBits = (flags >> 1) & 3;
    useVectorLevel(levelBits == 0   ? VectorLevel::Scalar
                   : levelBits == 1 ? VectorLevel::Sse2
                                    : bestVectorLevel());
    const std::int64_t piece = flags >> 3;

    std::string bytes = plain.bytes;
    Pieces source(bytes, piece);
    Searcher searcher(source);
    const Needle n(needle, plain.mode);
    check(n.size() == needle.size());
    for (const auto& probe : n.probes())
        check(n.size() == 0 || probe.offset < n.size());

    const std::int64_t haystack = static_cast<std::int64_t>(plain.bytes.size());
    for (std::int64_t from : {std::int64_t{0}, fromSeed % (haystack + 2)}) {
        const ScanResult got = searcher.scan(n, from);
        const ScanResult want = plain.scan(from);
        check(got.match == want.match && got.next == want.next && !got.readFailed);
    }

    // Every match in order, then Replace All from the first one.
    std::vector<std::int64_t> matches;
    for (std::int64_t from = 0;;) {
        const ScanResult r = plain.scan(from);
        if (r.match < 0) break;
        matches.push_back(r.match);
        if (len == 0) break;
        from = r.match + static_cast<std::int64_t>(len);
    }
    check(findAll(source, n) == matches);
    if (len > 0 && !matches.empty()) {
        const ReplaceAllResult done = replaceAll(searcher, n, replacement, matches.front());
        std::string want = plain.bytes;
        for (std::int64_t at : matches)
            want.replace(static_cast<std::size_t>(at), len, replacement);
        check(done.replaced == static_cast<std::int64_t>(matches.size()));
        check(bytes == want);
        check(!done.end.found() && !done.writeFailed);
    }
    useVectorLevel(bestVectorLevel());
    return 0;
}
