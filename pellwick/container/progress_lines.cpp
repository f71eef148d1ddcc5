/*
 * Turns counters, names and outcomes into finished text lines, returned as strings; nothing is
 * printed here and no state is kept between calls. ProgressLine and SummaryLine lay out their
 * numbers in fixed stack buffers, taking the result word from OutcomeWord and the size from
 * HumanBytes. The line builders put names in as given, so a caller runs them through EscapeName
 * first.
 */
#include "progress_lines.h"

#include <cstdio>

namespace pellwick {
namespace {

// printf's "%llu" for every count: the same on every C runtime.
unsigned long long U(std::uint64_t n) {
    return static_cast<unsigned long long>(n);
}

} // namespace

std::string EscapeName(const std::string& name) {
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, pass the
        // test below 0x20 and be escaped.
        const unsigned char b = static_cast<unsigned char>(c);
#ifndef _WIN32
        // Windows names hold no "\" (it separates them), so it stays as it is
        // there, in full paths too.
        if (c == '\\') {
            // Doubled so that a name really spelled "\x0A" reads differently from an escaped line
            // feed.
            text += "\\\\";
            continue;
        }
#endif
        if (b < 0x20 || b == 0x7F) {
            const char* hex = "0123456789ABCDEF";
            // The high half comes first: 0x1B gives 1 and 11, so "\x1B".
            text += "\\x";
            text += hex[b >> 4];
            text += hex[b & 15];
        } else {
            text += c;
        }
    }
    return text;
}

const char* OutcomeWord(Outcome outcome) {
    switch (outcome) {
    case Outcome::kDecoded:
        return "decoded";
    case Outcome::kCopied:
        return "copied";
    case Outcome::kSkipped:
        return "skipped";
    case Outcome::kFailed:
        return "failed";
    case Outcome::kInterrupted:
        return "interrupted";
    }
    return "failed";
}

std::string HumanBytes(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    // Stops at TiB, the last unit, however large the count: 3145728 becomes 3072, then 3.0,
    // printed "3.0 MiB".
    while (bytes >= 1024.0 && u < 4) {
        bytes /= 1024.0;
        ++u;
    }
    char text[64];
    std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
    return text;
}

std::string ProgressLine(const ProgressFields& f) {
    char counts[128];
    // Four counts of up to 20 digits fit the buffer; the name, of any length, is appended outside
    // it.
    std::snprintf(counts, sizeof counts, "progress %llu %llu %llu %llu ", U(f.done), U(f.total),
                  U(f.bytesDone), U(f.bytesTotal));
    return std::string(counts) + OutcomeWord(f.outcome) + " " + f.name + "\n";
}

std::string SummaryLine(const SummaryFields& f) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Decoded %llu, copied %llu, skipped %llu, failed %llu of %llu files; %s written "
                  "in %.1f s\n",
                  U(f.decoded), U(f.copied), U(f.skipped), U(f.failed), U(f.files),
                  HumanBytes(static_cast<double>(f.bytesWritten)).c_str(), f.seconds);
    return text;
}

std::string FailedLine(const std::string& name, const std::string& reason) {
    return "failed: " + name + ": " + reason + "\n";
}

std::string InterruptedLine(std::uint64_t notWritten) {
    return "Interrupted: " + std::to_string(notWritten) + " files not written\n";
}

} // namespace pellwick
