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
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace pellwick {
namespace {

// printf into a string.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof text)
        return std::string(text, static_cast<std::size_t>(n));
    std::string long_(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(long_.data(), long_.size(), format, args);
    va_end(args);
    long_.resize(static_cast<std::size_t>(n));
    return long_;
}

// Prints the one failure line on standard error. Standard output is flushed
// first so that the two streams appear in order on a terminal.
void Fail(std::FILE* out, std::FILE* err, const std::string& text) {
    std::fflush(out);
    std::fputs("pellwick: ", err);
    std::fputs(text.c_str(), err);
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

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using OwnedFile = std::unique_ptr<std::FILE, CloseFile>;

// One run of `pellwick IN OUT`, step by step. Each step prints its texts on
// standard output; one that fails sets the exit status and the failure line
// and the steps after it do not run.
class SingleFileRun {
  public:
    SingleFileRun(const char* inputPath, const char* outputPath, std::FILE* out,
                  const OwnConsole& console)
        : inputPath_(inputPath), outputPath_(outputPath), out_(out), console_(console) {}

    // Returns the exit status; `failure` gets the line for standard error.
    int Run(std::string& failure) {
        std::fprintf(out_, "Decoding from %s to %s\n\n", inputPath_, outputPath_);
        if (OpenInput() && ReadHeader() && RefuseTheInput() && MayReplace() && OpenOutput() &&
            Decode())
            Finish();
        failure = failure_;
        return status_;
    }

  private:
    bool Refuse(int status, std::string failure) {
        status_ = status;
        failure_ = std::move(failure);
        return false;
    }

    bool OpenInput();
    bool ReadHeader();
    bool RefuseTheInput();
    bool MayReplace();
    bool OpenOutput();
    bool Decode();
    void Finish();

    const char* const inputPath_;
    const char* const outputPath_;
    std::FILE* const out_;
    const OwnConsole& console_;
    int status_ = kExitOk;
    std::string failure_;

    // The input's read buffer; it outlives every use of `input_`.
    std::unique_ptr<char[]> inputBuffer_;
    OwnedFile input_;
    ContainerHeader header_;
    // Stop signals are caught while the output is open, so that a stop
    // removes the temporary file; `output_` ends before `stopScope_`, which
    // tells a waiting console handler that the file is gone.
    std::optional<StopScope> stopScope_;
    OutputFile output_;
    Transfer transfer_;
    int result_ = kExplodeOk;
};

bool SingleFileRun::OpenInput() {
    inputBuffer_.reset(new char[kInputBufferSize]);
    input_.reset(OpenHostFile(inputPath_, "rb"));
    if (!input_) {
        const int e = errno;
        std::fprintf(out_, "Could not open %s\n", inputPath_);
        std::string why = TypedNameHint(inputPath_);
        if (why.empty()) why = WhyInputCannotOpen(HostPath(inputPath_), e);
        return Refuse(kExitInputUnreadable,
                      Format("cannot open the input file %s: %s", inputPath_, why.c_str()));
    }
    // Read in big blocks (set before the first read, or the stream ignores it).
    std::setvbuf(input_.get(), inputBuffer_.get(), _IOFBF, kInputBufferSize);
    return true;
}

bool SingleFileRun::ReadHeader() {
    unsigned char bytes[kHeaderSize];
    errno = 0;
    const std::size_t count = std::fread(bytes, 1, kHeaderSize, input_.get());
    if (count < kHeaderSize && std::ferror(input_.get())) {
        const int e = errno != 0 ? errno : EIO;
        std::fprintf(out_, "Could not open %s\n", inputPath_);
        return Refuse(kExitInputUnreadable,
                      Format("cannot read the input file %s: %s", inputPath_, std::strerror(e)));
    }
    switch (ParseHeader(bytes, count, header_)) {
    case HeaderCheck::kNotCompressed:
        std::fprintf(out_, "%s does not appear to be compressed!\n", inputPath_);
        return Refuse(
            kExitNotCompressed,
            Format("%s is not a compressed file: it does not start with \"PK01\"", inputPath_));
    case HeaderCheck::kTooShort:
        return Refuse(kExitTooShort,
                      Format("%s is too short: it has %d bytes, but the PK01 header alone has %d",
                             inputPath_, static_cast<int>(count), static_cast<int>(kHeaderSize)));
    case HeaderCheck::kCompressed:
        break;
    }
    std::fprintf(out_, "Uncompressed file size is %d\n", AsSigned32(header_.storedSize));
    return true;
}

bool SingleFileRun::RefuseTheInput() {
    if (!NamesTheInput(HostPath(inputPath_), HostPath(outputPath_))) return true;
    return Refuse(
        kExitOutputIsInput,
        Format("the output path %s names the input file; refusing to overwrite it", outputPath_));
}

// On a console of its own an existing output is replaced only after a Y.
// A name that cannot be written anyway (a folder, a device name of Windows)
// is left to the opening, which refuses it.
bool SingleFileRun::MayReplace() {
    if (!console_.owned || IsReservedDeviceName(outputPath_)) return true;
    std::error_code ec;
    const auto status = std::filesystem::status(HostPath(outputPath_), ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return true;
    if (AskBeforeReplacing(inputPath_, outputPath_, console_, out_) != ReplaceAnswer::Keep)
        return true;
    return Refuse(
        kExitOutputKept,
        Format("%s exists already and was kept, as answered; nothing was written", outputPath_));
}

bool SingleFileRun::OpenOutput() {
    stopScope_.emplace();
    std::string why;
    if (IsReservedDeviceName(outputPath_)) {
        why = "it is a reserved device name of Windows, not a file";
    } else if (output_.Open(HostPath(outputPath_), why)) {
        return true;
    } else if (StopRequested()) { // while it waited for another run's lock
        return Refuse(kExitInterrupted, Format("interrupted; %s was left as it was", outputPath_));
    }
    std::fprintf(out_, "Could not open %s\n", outputPath_);
    if (const std::string hint = TypedNameHint(outputPath_); !hint.empty()) why = hint;
    return Refuse(kExitOutputUnopenable,
                  Format("cannot open the output file %s: %s", outputPath_, why.c_str()));
}

// Decoding and writing overlap: where the process may use more than one
// processor, a stream of some size is decoded in pieces on all of them and
// written by a thread of the decoder's; otherwise it is decoded here and
// written by a second thread (without one, in turn).
bool SingleFileRun::Decode() {
    transfer_.input = input_.get();
    transfer_.output = &output_;
    const unsigned processors = UsableProcessors();
    std::error_code sizeError;
    const std::uintmax_t inputSize = std::filesystem::file_size(HostPath(inputPath_), sizeError);
    const std::uint64_t streamSize =
        !sizeError && inputSize > kHeaderSize ? inputSize - kHeaderSize : 0;
    if (processors > 1 && WorthDecodingInPieces(streamSize)) {
        result_ = DecodeStreamParallel(transfer_, processors, streamSize);
    } else {
        output_.WriteBehind();
        result_ = DecodeStream(transfer_);
    }
    input_.reset();
    if (!StopRequested()) return true;
    output_.Discard();
    return Refuse(kExitInterrupted, Format("interrupted; %s was left as it was", outputPath_));
}

// A read or write error keeps the old output; a damaged stream leaves the
// output holding what was decoded before the damage.
void SingleFileRun::Finish() {
    std::string why;
    if (transfer_.readError == 0 && transfer_.writeError == 0) {
        if (!output_.Commit(why)) transfer_.writeError = EIO; // `why` tells what failed
    } else if (transfer_.writeError != 0) {
        why = std::strerror(transfer_.writeError.load());
    }
    std::fprintf(out_, "Real file size is %d\n", AsSigned32(output_.Written()));
    if (transfer_.writeError != 0) {
        output_.Discard();
        Refuse(kExitWriteFailed,
               Format("cannot write the output file %s: %s (%lld bytes written); it was left as "
                      "it was",
                      outputPath_, why.c_str(), static_cast<long long>(output_.Written())));
    } else if (transfer_.readError != 0) {
        output_.Discard();
        Refuse(kExitInputUnreadable,
               Format("cannot read the input file %s: %s; %s was left as it was", inputPath_,
                      std::strerror(transfer_.readError.load()), outputPath_));
    } else if (result_ != kExplodeOk) {
        Refuse(kExitDecodeFailed, Format("%s is damaged or cut short: decoder result %d, %s",
                                         inputPath_, result_, ExplodeResultText(result_)));
    }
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

int RunPellwick(int argc, const char* const argv[], std::FILE* out, std::FILE* err,
                const OwnConsole& console) {
    int status = kExitOk;
    std::string failure;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(kVersion, out);
    } else {
        std::fputs(kBanner, out);
        if (argc == 2 && IsHelp(argv[1])) {
            std::fputs(kHelp, out);
        } else if (argc != 3) {
            std::fputs(kUsage, out);
            status = kExitUsage;
            failure = Format("expected 2 arguments, the input and the output path, but got %d%s",
                             argc < 1 ? 0 : argc - 1, UsageAdvice(argc, argv).c_str());
        } else {
            status = SingleFileRun(argv[1], argv[2], out, console).Run(failure);
        }
    }
    if (!failure.empty()) Fail(out, err, failure);
    return status;
}

} // namespace pellwick
