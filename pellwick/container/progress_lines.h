// The lines a folder run prints on standard output: the one interface
// between pellwick and a program that runs it and reads what it did (the
// studio's folder window). They are formatted here and nowhere else.
//
// Grammar (every line ends with a line feed; SP is one space):
//
//   progress-line    = "progress" SP done SP total SP bytes-done SP bytes-total
//                      SP result SP name
//   summary-line     = "Decoded " count ", copied " count ", skipped " count
//                      ", failed " count " of " count " files; " size
//                      " written in " seconds " s"
//   failed-line      = "failed: " name ": " reason
//   interrupted-line = "Interrupted: " count " files not written"
//
//   done, total, bytes-done, bytes-total, count = 1*DIGIT (decimal, no sign)
//   result  = "decoded" / "copied" / "skipped" / "failed"
//   name    = the input's path below INDIR, folders separated by "/", UTF-8,
//             escaped by EscapeName (so it holds no control character); it
//             may hold spaces and, in a failed-line, ": "
//   reason  = free text up to the end of the line
//   size    = 1*DIGIT " B" / 1*DIGIT "." DIGIT SP ("KiB" / "MiB" / "GiB" / "TiB")
//   seconds = 1*DIGIT "." DIGIT
//
// A progress-line comes for each file once it is finished, in the order
// they finish (a file counts as finished when its output is on the disk, or
// it failed or was skipped): done counts the files finished so far, total
// the files of the run, bytes-done the input bytes of the finished files,
// bytes-total the input bytes of the run. A file interrupted by a stop gets
// no line. At the end come one summary-line (its size: the bytes of the
// outputs put in place), one failed-line per failure sorted by name (entries
// that could not be listed included), and after a stop that left files
// unwritten the interrupted-line. Before the first progress-line stand the
// banner, "Decoding the folder IN into OUT" and an empty line.
#pragma once

#include <cstdint>
#include <string>

namespace pellwick {

// A name as the lines print it: every control character (bytes 0x00 to
// 0x1F and 0x7F) as "\xHH" with two upper-case hex digits, and (except on
// Windows, where no name holds one) "\" as "\\", so that each printed line
// stays one line. A reader undoes it by reading "\\" as "\" and "\xHH" as
// that byte; no other escape occurs.
std::string EscapeName(const std::string& name);

enum class Outcome { kDecoded, kCopied, kSkipped, kFailed, kInterrupted };

// "decoded", "copied", "skipped", "failed" (and "interrupted", which no line
// carries).
const char* OutcomeWord(Outcome outcome);

// A byte count as the summary prints it: "512 B", "1.5 KiB", "200.0 MiB".
std::string HumanBytes(double bytes);

struct ProgressFields {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    Outcome outcome = Outcome::kDecoded;
    std::string name; // escaped already
};
std::string ProgressLine(const ProgressFields& fields);

struct SummaryFields {
    std::uint64_t decoded = 0;
    std::uint64_t copied = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;
    std::uint64_t files = 0;
    std::uint64_t bytesWritten = 0;
    double seconds = 0;
};
std::string SummaryLine(const SummaryFields& fields);

std::string FailedLine(const std::string& name, const std::string& reason);
std::string InterruptedLine(std::uint64_t notWritten);

} // namespace pellwick
