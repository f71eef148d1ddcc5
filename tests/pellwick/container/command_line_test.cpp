// The command line through the real program ($BIN_DIR/pellwick),
// run in a temporary folder: its texts, exit statuses and what it does to the
// files.
#include "implode_encoder.h"
#include "sample_data.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using implode_test::LiteralMode;

const std::string kBanner = "Sorbex v0.4\n"
                            "Dunmarrow(r) file de-compressor\n"
                            "Unpacks the game's PK01 files (implode streams).\n"
                            "Part of the Dunmarrow modding toolkit.\n"
                            "\n";
const std::string kUsage = "Usage: pellwick [infile] [outfile]\n\n";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    long peakKiB = 0; // the child's peak resident memory
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes ReadBytes(const fs::path& p) {
    const std::string s = ReadText(p);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class PellwickCommandLine : public testing::Test {
  protected:
    void SetUp() override {
        const char* bin = std::getenv("BIN_DIR");
        ASSERT_NE(bin, nullptr) << "BIN_DIR is not set (run through CTest)";
        program_ = fs::path(bin) / "pellwick";
        ASSERT_TRUE(fs::exists(program_)) << program_;
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("pellwick-cli-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs the program in the temporary folder with exactly these arguments.
    Outcome Run(const std::vector<std::string>& args) {
        const fs::path outFile = dir_.parent_path() / (dir_.filename().string() + ".stdout");
        const fs::path errFile = dir_.parent_path() / (dir_.filename().string() + ".stderr");
        std::vector<std::string> argv{"pellwick"};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir_.c_str()) != 0) _exit(126);
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) _exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> cargv;
            for (auto& a : argv)
                cargv.push_back(a.data());
            cargv.push_back(nullptr);
            ::execv(program_.c_str(), cargv.data());
            _exit(127);
        }
        Outcome o;
        int status = 0;
        struct rusage usage {};
        EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(WIFEXITED(status));
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.peakKiB = usage.ru_maxrss;
        o.out = ReadText(outFile);
        o.err = ReadText(errFile);
        fs::remove(outFile);
        fs::remove(errFile);
        return o;
    }

    fs::path At(const std::string& name) const { return dir_ / name; }

    // Every file in the folder with its bytes and modification time.
    std::map<std::string, std::pair<Bytes, fs::file_time_type>> Snapshot() const {
        std::map<std::string, std::pair<Bytes, fs::file_time_type>> s;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            if (e.is_regular_file()) {
                s[e.path().string()] = {ReadBytes(e.path()), fs::last_write_time(e.path())};
            }
        }
        return s;
    }

    // Writes a container of `data` to `name` and returns it.
    Bytes MakeContainerFile(const std::string& name, const Bytes& data,
                            LiteralMode mode = LiteralMode::kAscii, unsigned dict = 6) {
        const Bytes stream = implode_test::Compress(data, mode, dict);
        const Bytes file = implode_test::MakeContainer(
            stream, static_cast<std::uint32_t>(data.size()), 0xDEADBEEF);
        WriteBytes(At(name), file);
        return file;
    }

    static std::string Decoding(const std::string& in, const std::string& out) {
        return kBanner + "Decoding from " + in + " to " + out + "\n\n";
    }

    // Standard error holds exactly one line, from pellwick, containing `what`.
    static void ExpectOneErrorLine(const std::string& err, const std::string& what) {
        EXPECT_EQ(err.rfind("pellwick: ", 0), 0u) << err;
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_NE(err.find(what), std::string::npos) << err;
    }

    fs::path program_;
    fs::path dir_;
};

TEST_F(PellwickCommandLine, WrongArgumentCountsPrintBannerAndUsageAndTouchNothing) {
    MakeContainerFile("a", Str("some data"));
    WriteBytes(At("b"), Str("old output"));
    const auto before = Snapshot();
    const std::vector<std::vector<std::string>> argLists{
        {}, {"a"}, {"a", "b", "c"}, {"a", "b", "c", "d"}};
    for (const auto& args : argLists) {
        SCOPED_TRACE(args.size());
        const Outcome o = Run(args);
        EXPECT_EQ(o.out, kBanner + kUsage);
        EXPECT_EQ(o.status, 1);
        ExpectOneErrorLine(o.err, "expected 2 arguments");
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(PellwickCommandLine, DecodesAValidContainerAndReplacesAnExistingOutput) {
    const Bytes data = implode_test::MakeMixed(300000, 9);
    for (LiteralMode mode : {LiteralMode::kBinary, LiteralMode::kAscii}) {
        for (unsigned dict : {4u, 5u, 6u}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(mode) << " " << dict);
            MakeContainerFile("in.pk", data, mode, dict);
            WriteBytes(At("out.bin"), Bytes(500000, 'x')); // longer than the result
            const Outcome o = Run({"in.pk", "out.bin"});
            EXPECT_EQ(o.out, Decoding("in.pk", "out.bin") + "Uncompressed file size is 300000\n" +
                                 "Real file size is 300000\n");
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(o.status, 0);
            EXPECT_TRUE(ReadBytes(At("out.bin")) == data);
        }
    }
}

TEST_F(PellwickCommandLine, StoredSizeIsShownSignedAndNeverChecked) {
    const Bytes data = Str("AIAIAIAIAIAIA");
    const Bytes stream{0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f};
    WriteBytes(At("in.pk"), implode_test::MakeContainer(stream, 0xFFFFFFFF, 0x12345678));
    const Outcome o = Run({"in.pk", "out.txt"});
    EXPECT_EQ(o.out, Decoding("in.pk", "out.txt") + "Uncompressed file size is -1\n" +
                         "Real file size is 13\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(ReadBytes(At("out.txt")), data);
}

TEST_F(PellwickCommandLine, EmptyOutput) {
    MakeContainerFile("empty.pk", {});
    const Outcome o = Run({"empty.pk", "empty.out"});
    EXPECT_EQ(o.out, Decoding("empty.pk", "empty.out") + "Uncompressed file size is 0\n" +
                         "Real file size is 0\n");
    EXPECT_EQ(o.status, 0);
    ASSERT_TRUE(fs::exists(At("empty.out")));
    EXPECT_EQ(fs::file_size(At("empty.out")), 0u);
}

TEST_F(PellwickCommandLine, PathsWithSpaces) {
    const Bytes data = implode_test::MakeText(5000, 3);
    MakeContainerFile("my file.pk", data);
    const Outcome o = Run({"my file.pk", "my output.txt"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, Decoding("my file.pk", "my output.txt") + "Uncompressed file size is 5000\n" +
                         "Real file size is 5000\n");
    EXPECT_TRUE(ReadBytes(At("my output.txt")) == data);
}

TEST_F(PellwickCommandLine, MissingInputCouldNotOpenWithoutLineFeed) {
    const Outcome o = Run({"missing.pk", "out.bin"});
    EXPECT_EQ(o.out, Decoding("missing.pk", "out.bin") + "Could not open missing.pk");
    EXPECT_EQ(o.status, 2);
    ExpectOneErrorLine(o.err, "cannot open the input file missing.pk");
    EXPECT_FALSE(fs::exists(At("out.bin")));
}

TEST_F(PellwickCommandLine, InputThatIsAFolderCannotBeRead) {
    fs::create_directory(At("folder"));
    const Outcome o = Run({"folder", "out.bin"});
    EXPECT_EQ(o.out, Decoding("folder", "out.bin") + "Could not open folder");
    EXPECT_EQ(o.status, 2);
    EXPECT_FALSE(fs::exists(At("out.bin")));
}

TEST_F(PellwickCommandLine, FilesWithoutTheMagicAreNotCompressedAndTheOutputIsLeftAlone) {
    const std::vector<std::pair<std::string, Bytes>> inputs{
        {"plain.txt", Str("Hello, this file was decompressed already.\r\n")},
        {"empty.bin", {}},
        {"three.bin", Str("PK0")},
        {"pk02.bin", Bytes{'P', 'K', '0', '2', 5, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x82, 0x24, 0x25}},
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        WriteBytes(At(name), bytes);
        WriteBytes(At("out.bin"), Str("keep me"));
        const auto before = Snapshot();
        const Outcome o = Run({name, "out.bin"});
        EXPECT_EQ(o.out, Decoding(name, "out.bin") + name + " does not appear to be compressed!\n");
        EXPECT_EQ(o.status, 3);
        ExpectOneErrorLine(o.err, "does not start with \"PK01\"");
        EXPECT_EQ(Snapshot(), before);
    }
    // Without an existing output, none is created.
    fs::remove(At("out.bin"));
    EXPECT_EQ(Run({"plain.txt", "out.bin"}).status, 3);
    EXPECT_FALSE(fs::exists(At("out.bin")));
}

TEST_F(PellwickCommandLine, ContainersShorterThanTheHeaderAreTooShort) {
    WriteBytes(At("out.bin"), Str("keep me"));
    for (std::size_t extra = 0; extra < 8; ++extra) {
        SCOPED_TRACE(extra);
        Bytes file = Str("PK01");
        file.resize(4 + extra, 0x41);
        WriteBytes(At("short.pk"), file);
        const auto before = Snapshot();
        const Outcome o = Run({"short.pk", "out.bin"});
        EXPECT_EQ(o.out, Decoding("short.pk", "out.bin"));
        EXPECT_EQ(o.status, 4);
        ExpectOneErrorLine(o.err, "is too short: it has " + std::to_string(4 + extra) + " bytes");
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(PellwickCommandLine, OutputNamingTheInputIsRefusedAndTheInputKept) {
    const Bytes data = implode_test::MakeText(20000, 5);
    const Bytes file = MakeContainerFile("in.pk", data);
    fs::create_directory(At("sub"));
    fs::create_symlink(At("in.pk"), At("link.pk"));
    fs::create_hard_link(At("in.pk"), At("hard.pk"));
    const std::vector<std::string> spellings{"in.pk",          "./in.pk", At("in.pk").string(),
                                             "sub/../in.pk",   "link.pk", "hard.pk",
                                             "sub/.//../in.pk"};
    const auto before = Snapshot();
    for (const std::string& output : spellings) {
        SCOPED_TRACE(output);
        const Outcome o = Run({"in.pk", output});
        EXPECT_EQ(o.out, Decoding("in.pk", output) + "Uncompressed file size is 20000\n");
        EXPECT_EQ(o.status, 5);
        ExpectOneErrorLine(o.err, "names the input file");
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(ReadBytes(At("in.pk")), file);
    }
    // The other way round: the input through the link, the output by name.
    const Outcome o = Run({"link.pk", "in.pk"});
    EXPECT_EQ(o.status, 5);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PellwickCommandLine, OutputThatCannotBeOpened) {
    MakeContainerFile("in.pk", Str("data"));
    const Outcome o = Run({"in.pk", "no such folder/out.bin"});
    EXPECT_EQ(o.out, Decoding("in.pk", "no such folder/out.bin") +
                         "Uncompressed file size is 4\nCould not open no such folder/out.bin");
    EXPECT_EQ(o.status, 6);
    ExpectOneErrorLine(o.err, "cannot open the output file no such folder/out.bin");
}

TEST_F(PellwickCommandLine, CutShortStreamKeepsThePartialOutputAndFails) {
    const Bytes data = implode_test::MakeMixed(100000, 6);
    Bytes file = MakeContainerFile("in.pk", data, LiteralMode::kBinary, 5);
    file.resize(12 + (file.size() - 12) / 2);
    WriteBytes(At("in.pk"), file);
    const Outcome o = Run({"in.pk", "out.bin"});
    EXPECT_EQ(o.status, 7);
    ExpectOneErrorLine(o.err, "decoder result 4");
    const Bytes out = ReadBytes(At("out.bin"));
    ASSERT_GT(out.size(), 0u);
    ASSERT_LT(out.size(), data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
    EXPECT_EQ(o.out, Decoding("in.pk", "out.bin") + "Uncompressed file size is 100000\n" +
                         "Real file size is " + std::to_string(out.size()) + "\n");
}

TEST_F(PellwickCommandLine, DamagedStreamHeadersFailWithTheirResultCode) {
    const std::vector<std::pair<Bytes, int>> streams{
        {{0x00, 0x07, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f}, 1},
        {{0x02, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f}, 2},
        {{0x00, 0x04, 0x82, 0x24}, 3},
        {{}, 3},
    };
    for (const auto& [stream, result] : streams) {
        SCOPED_TRACE(result);
        WriteBytes(At("in.pk"), implode_test::MakeContainer(stream, 13));
        WriteBytes(At("out.bin"), Str("old"));
        const Outcome o = Run({"in.pk", "out.bin"});
        EXPECT_EQ(o.out, Decoding("in.pk", "out.bin") + "Uncompressed file size is 13\n" +
                             "Real file size is 0\n");
        EXPECT_EQ(o.status, 7);
        ExpectOneErrorLine(o.err, "decoder result " + std::to_string(result));
        EXPECT_EQ(fs::file_size(At("out.bin")), 0u);
    }
}

TEST_F(PellwickCommandLine, WriteErrorsAreDetected) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    MakeContainerFile("in.pk", implode_test::MakeText(10000, 8));
    const Outcome o = Run({"in.pk", "/dev/full"});
    EXPECT_EQ(o.out, Decoding("in.pk", "/dev/full") + "Uncompressed file size is 10000\n" +
                         "Real file size is 0\n");
    EXPECT_EQ(o.status, 8);
    ExpectOneErrorLine(o.err, "cannot write the output file /dev/full");
}

TEST_F(PellwickCommandLine, PeakMemoryStaysSmallOnALargeOutput) {
    // 32 MiB of output from a cheap token stream: noise, then long repetitions.
    implode_test::StreamEncoder e(LiteralMode::kBinary, 6);
    const Bytes noise = implode_test::MakeNoise(4096, 1);
    for (unsigned char b : noise)
        e.Literal(b);
    std::size_t size = noise.size();
    while (size + 518 <= (32u << 20)) {
        e.Repeat(518, 4096 - static_cast<unsigned>(size % 7));
        size += 518;
    }
    e.EndMarker();
    WriteBytes(At("big.pk"),
               implode_test::MakeContainer(e.Finish(), static_cast<std::uint32_t>(size)));
    const Outcome o = Run({"big.pk", "big.out"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fs::file_size(At("big.out")), size);
    EXPECT_LT(o.peakKiB, 4096) << "peak resident memory in KiB";
}

} // namespace

#endif // _WIN32
