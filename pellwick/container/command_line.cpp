// The command line and container steps, with these safeguards, as the
// README lists: failures give a non-zero status and a line on standard
// error, write errors are detected, an output that names the input is
// refused, short files are handled, the decoder starts from zero history,
// and the output is written through OutputFile, so that a failed write
// leaves the old output as it was.
#include "command_line.h"

#include "container.h"
#include "explode.h"
#include "explode_parallel.h"
#include "folder_mode.h"
#include "hostfile.h"
#include "output_file.h"
#include "path_identity.h"
#include "stop.h"
#include "texts.h"
#include "transfer.h"
#include "typed_arguments.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace pellwick {
namespace {

// Prints the one failure line on standard error. Standard output is flushed
// first so that the two streams appear in order on a terminal.
template <typename... Args>
void Fail(std::FILE* out, std::FILE* err, const char* format, Args... args) {
    std::fflush(out);
    std::fputs("pellwick: ", err);
    std::fprintf(err, format, args...);
    std::fputc('\n', err);
    std::fflush(err);
}

// The running total is printed as a signed 32-bit number, the same
// way as the stored size, so that the two agree for every file size.
int AsSigned32(std::uint64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Read buffer of the input file.
constexpr std::size_t kInputBufferSize = std::size_t{1} << 17;

bool IsHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
           std::strcmp(arg, "/?") == 0;
}

// What follows the count of a wrong number of arguments: how a quote of the
// command line joined two names, or, for one name (a file dropped on the
// program), the command that decodes it.
std::string UsageAdvice(int argc, const char* const argv[]) {
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i)
        names.emplace_back(argv[i]);
    if (std::string quote = QuoteTrapAdvice(names, "pellwick"); !quote.empty()) return ": " + quote;
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') return {};
    std::error_code ec;
    return ": " + OneNameAdvice(argv[1], std::filesystem::is_directory(HostPath(argv[1]), ec));
}

} // namespace

int RunPellwick(int argc, const char* const argv[], std::FILE* out, std::FILE* err) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(kVersion, out);
        return kExitOk;
    }
    std::fputs(kBanner, out);
    if (argc == 2 && IsHelp(argv[1])) {
        std::fputs(kHelp, out);
        return kExitOk;
    }
    if (argc != 3) {
        std::fputs(kUsage, out);
        Fail(out, err, "expected 2 arguments, the input and the output path, but got %d%s",
             argc < 1 ? 0 : argc - 1, UsageAdvice(argc, argv).c_str());
        return kExitUsage;
    }
    const char* const inputPath = argv[1];
    const char* const outputPath = argv[2];
    std::fprintf(out, "Decoding from %s to %s\n\n", inputPath, outputPath);

    // The input's read buffer; it outlives every use of `input` below.
    const std::unique_ptr<char[]> inputBuffer(new char[kInputBufferSize]);
    std::FILE* input = OpenHostFile(inputPath, "rb");
    if (input == nullptr) {
        const int e = errno;
        std::fprintf(out, "Could not open %s\n", inputPath);
        std::string why = TypedNameHint(inputPath);
        if (why.empty()) why = WhyInputCannotOpen(HostPath(inputPath), e);
        Fail(out, err, "cannot open the input file %s: %s", inputPath, why.c_str());
        return kExitInputUnreadable;
    }

    // Read in big blocks (set before the first read, or the stream ignores it).
    std::setvbuf(input, inputBuffer.get(), _IOFBF, kInputBufferSize);

    unsigned char headerBytes[kHeaderSize];
    errno = 0;
    const std::size_t headerCount = std::fread(headerBytes, 1, kHeaderSize, input);
    if (headerCount < kHeaderSize && std::ferror(input)) {
        const int e = errno != 0 ? errno : EIO;
        std::fclose(input);
        std::fprintf(out, "Could not open %s\n", inputPath);
        Fail(out, err, "cannot read the input file %s: %s", inputPath, std::strerror(e));
        return kExitInputUnreadable;
    }
    ContainerHeader header;
    switch (ParseHeader(headerBytes, headerCount, header)) {
    case HeaderCheck::kNotCompressed:
        std::fclose(input);
        std::fprintf(out, "%s does not appear to be compressed!\n", inputPath);
        Fail(out, err, "%s is not a compressed file: it does not start with \"PK01\"", inputPath);
        return kExitNotCompressed;
    case HeaderCheck::kTooShort:
        std::fclose(input);
        Fail(out, err, "%s is too short: it has %d bytes, but the PK01 header alone has %d",
             inputPath, static_cast<int>(headerCount), static_cast<int>(kHeaderSize));
        return kExitTooShort;
    case HeaderCheck::kCompressed:
        break;
    }
    std::fprintf(out, "Uncompressed file size is %d\n", AsSigned32(header.storedSize));

    if (NamesTheInput(HostPath(inputPath), HostPath(outputPath))) {
        std::fclose(input);
        Fail(out, err, "the output path %s names the input file; refusing to overwrite it",
             outputPath);
        return kExitOutputIsInput;
    }
    // Stop signals are caught from here on, so that a stop removes the part
    // file; `output` ends before `stopScope`, which tells a waiting console
    // handler that the part file is gone.
    const StopScope stopScope;
    OutputFile output;
    std::string why;
    if (IsReservedDeviceName(outputPath)) {
        why = "it is a reserved device name of Windows, not a file";
    } else {
        output.Open(HostPath(outputPath), why);
    }
    if (!output.IsOpen()) {
        std::fclose(input);
        std::fprintf(out, "Could not open %s\n", outputPath);
        if (const std::string hint = TypedNameHint(outputPath); !hint.empty()) why = hint;
        Fail(out, err, "cannot open the output file %s: %s", outputPath, why.c_str());
        return kExitOutputUnopenable;
    }
    // Decoding and writing overlap: where the process may use more than one
    // processor, a stream of some size is decoded in pieces on all of them
    // and written by a thread of the decoder's; otherwise it is decoded here
    // and written by a second thread (without one, in turn).
    Transfer transfer;
    transfer.input = input;
    transfer.output = &output;
    const unsigned processors = UsableProcessors();
    std::error_code sizeError;
    const std::uintmax_t inputSize = std::filesystem::file_size(HostPath(inputPath), sizeError);
    const std::uint64_t streamSize =
        !sizeError && inputSize > kHeaderSize ? inputSize - kHeaderSize : 0;
    int result;
    if (processors > 1 && WorthDecodingInPieces(streamSize)) {
        result = DecodeStreamParallel(transfer, processors, streamSize);
    } else {
        output.WriteBehind();
        result = DecodeStream(transfer);
    }
    std::fclose(input);

    if (StopRequested()) {
        output.Discard();
        Fail(out, err, "interrupted; %s was left as it was", outputPath);
        return kExitInterrupted;
    }
    // A read or write error keeps the old output; a damaged stream leaves the
    // output holding what was decoded before the damage.
    if (transfer.readError == 0 && transfer.writeError == 0) {
        if (!output.Commit(why)) transfer.writeError = EIO; // `why` tells what failed
    } else if (transfer.writeError != 0) {
        why = std::strerror(transfer.writeError.load());
    }
    std::fprintf(out, "Real file size is %d\n", AsSigned32(output.Written()));

    if (transfer.writeError != 0) {
        output.Discard();
        Fail(out, err,
             "cannot write the output file %s: %s (%lld bytes written); it was left as "
             "it was",
             outputPath, why.c_str(), static_cast<long long>(output.Written()));
        return kExitWriteFailed;
    }
    if (transfer.readError != 0) {
        output.Discard();
        Fail(out, err, "cannot read the input file %s: %s; %s was left as it was", inputPath,
             std::strerror(transfer.readError.load()), outputPath);
        return kExitInputUnreadable;
    }
    if (result != kExplodeOk) {
        Fail(out, err, "%s is damaged or cut short: decoder result %d, %s", inputPath, result,
             ExplodeResultText(result));
        return kExitDecodeFailed;
    }
    return kExitOk;
}

} // namespace pellwick
