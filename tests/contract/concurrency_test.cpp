// Our own runs side by side, as batch scripts start them: two runs on one
// file exclude each other (no update lost, every status true), and the
// working files of parallel runs never mix their bytes.
#include "fixtures.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace contract {
namespace {

Command At(const fs::path& folder, std::vector<std::string> argv) {
    Command c;
    c.folder = folder;
    c.argv = std::move(argv);
    return c;
}

bool Names(const Outcome& o, const std::string& name) {
    return (o.out + o.err).find(name) != std::string::npos;
}

// Two `seedwright-names rename` runs on one map at once, each replacing
// another name: whatever the order, a run that says it saved has its
// names in the file, and the file holds exactly the saved runs' changes.
TEST(TwoWriters, RenamesOfOneMapLoseNoUpdate) {
    TestFolder folder;
    const std::string map = MapBytes(4 << 20, 7);
    const Statuses& s = FindWritePath("NamesInPlace").status;
    int lost = 0, trials = 10;
    for (int trial = 1; trial <= trials; ++trial) {
        const fs::path dir = folder.Fresh("t" + std::to_string(trial));
        WriteFile(dir / "map.scn", map);
        const std::string names = Program("seedwright-names").string();
        Child a(At(dir, {names, "rename", "map.scn", "Player 1=AAAAAAAA"}));
        Child b(At(dir, {names, "rename", "map.scn", "Player 2=BBBBBBBB"}));
        const Outcome oa = a.wait(), ob = b.wait();
        std::string expected = map;
        for (const auto& [o, from, to] :
             {std::tuple{&oa, "Player 1", "AAAAAAAA"}, std::tuple{&ob, "Player 2", "BBBBBBBB"}}) {
            if (o->exitedWith(s.success)) {
                expected = Renamed(expected, from, to);
            } else {
                EXPECT_TRUE(o->exitedWith(s.refused)) << "trial " << trial << ": " << o->describe();
                EXPECT_TRUE(Names(*o, "map.scn")) << "trial " << trial << ": " << o->describe();
            }
        }
        const std::string now = ReadFile(dir / "map.scn");
        if (now != expected) ++lost;
        EXPECT_TRUE(now == expected)
            << "trial " << trial << ": the map does not hold the changes of the runs that saved ("
            << (oa.exitedWith(0) ? "first saved" : "first refused") << ", "
            << (ob.exitedWith(0) ? "second saved" : "second refused") << ")";
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"map.scn"}) << "trial " << trial;
    }
    std::printf("two renames of one map: %d of %d trials lost an update\n", lost, trials);
}

// Two runs writing one output from different inputs: the output is one of
// them whole, every status is true, nothing is left.
struct OneOutput {
    std::string name;
    std::string out;
    // Writes input `which` (1 or 2) into `dir` and gives the command line.
    std::function<std::vector<std::string>(const fs::path& dir, int which)> command;
    std::function<bool(const fs::path& dir, int which, const std::string& bytes)> isFrom;
    std::string path; // the write path whose statuses apply
};

std::vector<OneOutput> OneOutputCases() {
    std::vector<OneOutput> cases;
    cases.push_back(
        {"Pellwick", "out.bin",
         [](const fs::path& dir, int which) {
             const std::string in = "in" + std::to_string(which) + ".pk";
             WriteFile(dir / in, Compressed(SampleBytes(2 << 20, 10 + which)));
             return std::vector<std::string>{Program("pellwick").string(), in, "out.bin"};
         },
         [](const fs::path&, int which, const std::string& bytes) {
             return bytes == SampleBytes(2 << 20, 10 + which);
         },
         "PellwickReplace"});
    cases.push_back({"QuillmereToSst", "out.sst",
                     [](const fs::path& dir, int which) {
                         const std::string in = "in" + std::to_string(which) + ".tga";
                         WriteFile(dir / in, MakeTga(512, 512, 20 + which));
                         return std::vector<std::string>{Program("quillmere-cli").string(),
                                                         "--to-sst", in, "out.sst", "--force"};
                     },
                     [](const fs::path& dir, int which, const std::string& bytes) {
                         return IsTextureOf(
                             bytes, ReadFile(dir / ("in" + std::to_string(which) + ".tga")));
                     },
                     "QuillmereToSstForce"});
    return cases;
}

class OneOutputTwoWriters : public testing::TestWithParam<OneOutput> {};

TEST_P(OneOutputTwoWriters, OutputIsOneOfThemWhole) {
    TestFolder folder;
    const OneOutput& c = GetParam();
    const Statuses& s = FindWritePath(c.path).status;
    for (int trial = 1; trial <= 8; ++trial) {
        const fs::path dir = folder.Fresh("t" + std::to_string(trial));
        const auto argvA = c.command(dir, 1), argvB = c.command(dir, 2);
        WriteFile(dir / c.out, "the old output\n");
        Command ca = At(dir, argvA), cb = At(dir, argvB);
        ca.env = cb.env = {"XDG_DATA_HOME=" + (folder.path() / "data").string()};
        Child a(ca);
        Child b(cb);
        const Outcome oa = a.wait(), ob = b.wait();
        const std::string bytes = ReadFile(dir / c.out);
        const bool fromA = c.isFrom(dir, 1, bytes), fromB = c.isFrom(dir, 2, bytes);
        const std::string what = c.name + ", trial " + std::to_string(trial);
        for (const Outcome* o : {&oa, &ob})
            if (!o->exitedWith(s.success)) {
                EXPECT_TRUE(o->exitedWith(s.refused) || o->exitedWith(s.writeFailure))
                    << what << ": " << o->describe();
                EXPECT_TRUE(Names(*o, c.out)) << what << ": " << o->describe();
            }
        const bool savedA = oa.exitedWith(s.success), savedB = ob.exitedWith(s.success);
        if (savedA && !savedB) {
            EXPECT_TRUE(fromA) << what << ": only the first run saved";
        }
        if (savedB && !savedA) {
            EXPECT_TRUE(fromB) << what << ": only the second run saved";
        }
        if (savedA || savedB) {
            EXPECT_TRUE(fromA || fromB) << what << ": the output is neither input whole";
        }
        for (const std::string& name : Entries(dir))
            EXPECT_TRUE(name == c.out || name.rfind("in", 0) == 0) << what << ": left " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, OneOutputTwoWriters, testing::ValuesIn(OneOutputCases()),
                         [](const testing::TestParamInfo<OneOutput>& info) {
                             return info.param.name;
                         });

// Runs `commands` with at most `parallel` at once, as `xargs -P` does.
std::vector<Outcome> RunAtOnce(const std::vector<Command>& commands, std::size_t parallel) {
    std::vector<Outcome> outcomes(commands.size());
    std::deque<std::pair<std::size_t, std::unique_ptr<Child>>> running;
    std::size_t next = 0;
    while (next < commands.size() || !running.empty()) {
        while (running.size() < parallel && next < commands.size()) {
            running.emplace_back(next, std::make_unique<Child>(commands[next]));
            ++next;
        }
        for (auto it = running.begin(); it != running.end();) {
            if (it->second->ended()) {
                outcomes[it->first] = it->second->wait();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    return outcomes;
}

// Sixteen pictures converted four at a time (`ls *.tga | xargs -P 4 ...`),
// three rounds: every conversion that reports success holds its own picture.
TEST(ParallelRuns, SixteenConversionsFourAtATimeEachKeepTheirPicture) {
    TestFolder folder;
    int wrong = 0, runs = 0;
    for (int round = 1; round <= 3; ++round) {
        const fs::path dir = folder.Fresh("r" + std::to_string(round));
        std::vector<Command> commands;
        for (int i = 0; i < 16; ++i) {
            const std::string in = "p" + std::to_string(i) + ".tga";
            WriteFile(dir / in, MakeTga(384 + 8 * i, 384, 100 + i));
            commands.push_back(
                At(dir, {Program("quillmere-cli").string(), "--to-sst", in, in + ".sst"}));
            commands.back().env = {"XDG_DATA_HOME=" + (folder.path() / "data").string()};
        }
        const std::vector<Outcome> outcomes = RunAtOnce(commands, 4);
        for (int i = 0; i < 16; ++i) {
            const std::string in = "p" + std::to_string(i) + ".tga";
            ++runs;
            EXPECT_TRUE(outcomes[i].exitedWith(0)) << in << ": " << outcomes[i].describe();
            if (!outcomes[i].exitedWith(0)) continue;
            const bool own = IsTextureOf(ReadFile(dir / (in + ".sst")), ReadFile(dir / in));
            wrong += own ? 0 : 1;
            EXPECT_TRUE(own) << "round " << round << ": " << in << ".sst holds another picture";
        }
    }
    std::printf("parallel conversions: %d of %d hold another picture\n", wrong, runs);
}

// The console's working folder for runs given `data` as their per-user data
// folder: found by where a first conversion put its working file (the
// program folder, for a build that keeps them there).
fs::path ConsoleWorkingFolder(const fs::path& dir, const fs::path& data) {
    WriteFile(dir / "first.tga", MakeTga(8, 8, 1));
    Command c = At(dir, {Program("quillmere-cli").string(), "--to-sst", "first.tga", "first.sst"});
    c.env = {"XDG_DATA_HOME=" + data.string()};
    const Outcome o = RunCommand(c);
    EXPECT_TRUE(o.exitedWith(0)) << o.describe();
    fs::remove(dir / "first.tga");
    fs::remove(dir / "first.sst");
    const fs::path own = data / "Quillmere";
    return fs::exists(own / "tmptga.sst") ? own : Program("quillmere-cli").parent_path();
}

// The studio's conversion and quillmere-cli --to-sst at the same time, with
// one working folder, as a studio window and a batch of one user have.
TEST(ParallelRuns, StudioConversionBesideTheConsoleKeepsEachPicture) {
    TestFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path work = ConsoleWorkingFolder(folder.path(), data);
    for (int trial = 1; trial <= 8; ++trial) {
        const fs::path dir = folder.Fresh("t" + std::to_string(trial));
        WriteFile(dir / "studio.tga", MakeTga(384, 384, 200 + trial));
        WriteFile(dir / "console.tga", MakeTga(320, 320, 300 + trial));
        Child studio(At(dir, {Program("quillmere_core_writes").string(), "convert", "studio.tga",
                              "studio.sst", work.string()}));
        Command cli =
            At(dir, {Program("quillmere-cli").string(), "--to-sst", "console.tga", "console.sst"});
        cli.env = {"XDG_DATA_HOME=" + data.string()};
        Child console(cli);
        const Outcome os = studio.wait(), oc = console.wait();
        ASSERT_TRUE(os.exitedWith(0)) << os.describe();
        ASSERT_TRUE(oc.exitedWith(0)) << oc.describe();
        EXPECT_TRUE(IsTextureOf(ReadFile(dir / "studio.sst"), ReadFile(dir / "studio.tga")))
            << "trial " << trial << ": the studio's texture holds another picture";
        EXPECT_TRUE(IsTextureOf(ReadFile(dir / "console.sst"), ReadFile(dir / "console.tga")))
            << "trial " << trial << ": the console's texture holds another picture";
    }
}

// A run that holds its target (stopped 12 s at its rename) makes a second
// run on that target wait, and after 10 s refuse with a message naming the
// file; the first then finishes with its own bytes.
class HeldTarget : public testing::TestWithParam<WritePath> {};

TEST_P(HeldTarget, SecondRunWaitsThenIsRefused) {
    if (const std::string why = TracingUnavailable(); !why.empty()) GTEST_SKIP() << why;
    TestFolder folder;
    const WritePath& p = GetParam();
    Hold hold = HoldAt(HoldPoint::Placement, p, {}, folder.Fresh("probe"), 12s);
    ASSERT_TRUE(hold.why.empty()) << hold.why;
    const Layout l = p.layOut(folder.Fresh("run"), {});
    hold.target = l.command.folder / l.targets.front().name;
    TracedChild first(l, hold.strace);
    ASSERT_TRUE(first.WaitHeld(hold, 30s)) << "the first run never reached its target's rename";
    const Outcome second = RunCommand(l.command);
    const TracedRun r = first.Wait();
    EXPECT_TRUE(second.exitedWith(p.status.refused))
        << "the documented refusal is " << p.status.refused << "; " << second.describe();
    EXPECT_TRUE(Names(second, fs::path(l.targets[0].name).filename().string()))
        << second.describe();
    EXPECT_GE(second.took, 5s) << "the second run did not wait for the first";
    std::printf("the second run ended after %.1f s\n",
                static_cast<double>(second.took.count()) / 1e6);
    EXPECT_TRUE(r.outcome.exitedWith(p.status.success)) << r.outcome.describe();
    ExpectAllNew(l, "after both runs", r.outcome.exitedWith(p.status.success));
    ExpectNothingElse(l, p, r.trace.mainPid, "after both runs");
}

std::vector<WritePath> HeldPaths() {
    std::vector<WritePath> v;
    for (const char* name :
         {"PellwickReplace", "NamesInPlace", "MapSaveAsMultiplayer", "QuillmereToSstForce"})
        v.push_back(FindWritePath(name));
    return v;
}

INSTANTIATE_TEST_SUITE_P(Paths, HeldTarget, testing::ValuesIn(HeldPaths()),
                         [](const testing::TestParamInfo<WritePath>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace contract
