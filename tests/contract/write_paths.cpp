/*
 * Builds the table of write paths that the suite runs its cases on. Each factory fills the fixed
 * facts through Path and adds a layOut closure; nothing is written to disk until a case calls that
 * closure with a folder and its options. The closure then writes the inputs and any old target,
 * and returns the command, the inputs that must stay as they are and a predicate for the new
 * bytes. Costly samples are made once per size and seed and handed out by reference for the rest
 * of the process. The old target has to be on disk before the command runs, so layOut writes it
 * itself.
 */
#include "write_paths.h"

#include "fixtures.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

namespace contract {
namespace {

// 40 << 10 is 40960 bytes and 6 << 20 is 6291456.
std::size_t PlainSize(Size size) {
    return size == Size::Small ? 40 << 10 : 6 << 20;
}
// The side of a square texture, so Large has a hundred times the pixels of Small: 409600 against
// 4096.
int TextureSide(Size size) {
    return size == Size::Small ? 64 : 640;
}

// The fixture of each size and seed is made once per test process.
template <class T, class Make>
const T& Cached(std::map<std::uint64_t, T>& cache, Size size, std::uint64_t seed, Make make) {
    // A static in a template exists once per instantiation, and each caller passes its own lambda
    // type, so each cache gets its own lock. It is held while make() runs: a second thread wanting
    // the same sample waits instead of making it again, and make() must not ask the same cache for
    // anything, as the mutex is not recursive.
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    // The lowest bit holds the size and the rest the seed, so they cannot collide: seed 1 gives 2
    // for Small and 3 for Large, seed 2 gives 4 and 5.
    const std::uint64_t key = seed * 2 + (size == Size::Large ? 1 : 0);
    auto found = cache.find(key);
    // If make() throws, nothing is stored and the next call tries again.
    if (found == cache.end()) found = cache.emplace(key, make()).first;
    // The reference outlives the lock: a std::map does not move its entries when others are added,
    // and nothing here removes one.
    return found->second;
}

// Both ends of one unpacking run: `packed` is laid out as the input, `plain` is what the output
// must equal.
struct Packed {
    std::string plain, packed;
};

// The lambda may capture by reference because Cached calls it before returning and does not keep
// it.
const Packed& PackedSample(Size size, std::uint64_t seed) {
    static std::map<std::uint64_t, Packed> cache;
    return Cached(cache, size, seed, [&] {
        Packed p;
        p.plain = SampleBytes(PlainSize(size), seed);
        p.packed = Compressed(p.plain);
        return p;
    });
}

// Shared by the console and the studio paths, so the same size and seed give both the same
// texture, and a reference PNG made for one serves the other.
const Texture& TextureSample(Size size, std::uint64_t seed) {
    static std::map<std::uint64_t, Texture> cache;
    return Cached(cache, size, seed,
                  [&] { return MakeTexture(TextureSide(size), TextureSide(size), seed); });
}

// The predicate owns its copy of the bytes, so it stays valid after the layout's locals are gone.
// Copying a Target copies those bytes too, several MiB for a Large run.
std::function<bool(const std::string&)> Equals(std::string bytes) {
    return [bytes = std::move(bytes)](const std::string& b) { return b == bytes; };
}

// Old bytes clearly unlike any new ones, of about the new size.
std::string OldBytes(std::size_t size) {
    std::string s;
    while (s.size() < size)
        s += "the old bytes of this file, which a failed run must leave\n";
    // The loop adds whole lines and stops at or past the size; the cut makes it exact. For 1000
    // bytes, 18 lines of 58 make 1044, and 44 are dropped. A size of 0 gives an empty string.
    s.resize(size);
    return s;
}

// Looks for the process id as a whole number: 7 is found in "out.bin.7.p-part" but not in
// "out.bin.17.p-part". Letters may touch it, only digits may not.
bool HasPidToken(const std::string& name, int pid) {
    const std::string digits = std::to_string(pid);
    // The search goes on after a rejected match, since the target's own name may hold the digits
    // inside a longer number before the real id: for 11, "711.11.x" fails at the first place and
    // matches at the second.
    for (std::size_t at = name.find(digits); at != std::string::npos;
         at = name.find(digits, at + 1)) {
        // The cast is needed because isdigit is undefined for negative values, which the bytes of
        // a non-ASCII name can be where char is signed.
        const bool before = at == 0 || !std::isdigit(static_cast<unsigned char>(name[at - 1]));
        const std::size_t after = at + digits.size();
        if (before &&
            (after == name.size() || !std::isdigit(static_cast<unsigned char>(name[after]))))
            return true;
    }
    return false;
}

// A name counts only with both the process id and one of the endings, so a file left by another
// process, or a user's file that merely ends alike, is not taken for this run's.
std::function<bool(const std::string&, int)> OwnMarker(std::vector<std::string> endings) {
    return [endings = std::move(endings)](const std::string& path, int pid) {
        // Only the last part of the path is looked at; a folder with the id in its name proves
        // nothing.
        const std::string name = fs::path(path).filename().string();
        if (!HasPidToken(name, pid)) return false;
        for (const std::string& e : endings)
            if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
                return true;
        return false;
    };
}

// Lets a case put a name of its own, such as one with spaces or non-ASCII letters, in place of the
// path's usual target.
std::string Pick(const Options& o, const std::string& fallback) {
    return o.targetName.empty() ? fallback : o.targetName;
}

// The command runs inside the laid-out folder, which is why the factories can pass bare names such
// as "in.pk" as arguments.
Command In(const fs::path& folder, std::vector<std::string> argv) {
    Command c;
    c.folder = folder;
    c.argv = std::move(argv);
    return c;
}

// The parts of a write path but its layout; the temporary files carry
// `marker` (and `also`, another ending the program's own files may have).
WritePath Path(std::string name, std::string program, bool replaces, Statuses status,
               std::vector<std::string> help, const std::string& marker,
               const std::string& also = "") {
    // Leaves layOut empty, and calling an empty std::function throws, so each factory must set it
    // before it returns the path.
    WritePath p;
    p.name = std::move(name);
    p.program = std::move(program);
    p.replaces = replaces;
    p.status = status;
    p.helpPhrases = std::move(help);
    p.marker = marker;
    std::vector<std::string> endings{marker};
    if (!also.empty()) endings.push_back(also);
    p.ownTemporary = OwnMarker(std::move(endings));
    return p;
}

// --- pellwick ------------------------------------------------------------------

const Statuses kPellwickOne{0, 6, 8, 11};
// In the order of Statuses: success, refused, write failure, interrupted. A folder run reports a
// refusal as 9 and a failed write as 10, where a single file gives 6 and 8.
const Statuses kPellwickFolder{0, 9, 10, 11};
// Shared by the single-file and the folder paths, so it lists statuses of both. Each phrase has to
// match the program's --help, so a change of wording there means a change here.
const std::vector<std::string> kPellwickHelp{"6 output cannot be opened", "8 write error",
                                             "10 some files failed", "11 interrupted", "hard link"};

// Unpacks one file, either to a name that is free or over an existing file. No option is passed to
// allow the replacement.
WritePath PellwickOne(bool replaces) {
    WritePath p = Path(replaces ? "PellwickReplace" : "PellwickNew", "pellwick", replaces,
                       kPellwickOne, kPellwickHelp, ".pellwick-part");
    // Captures by value, as the closure is called long after this factory has returned.
    p.layOut = [replaces](const fs::path& folder, const Options& o) {
        const Packed& sample = PackedSample(o.size, o.seed);
        const std::string out = Pick(o, "out.bin");
        WriteFile(folder / "in.pk", sample.packed);
        Layout l;
        l.command = In(folder, {Program("pellwick").string(), "in.pk", out});
        l.keep["in.pk"] = sample.packed;
        Target t{out, std::nullopt, Equals(sample.plain), sample.plain.size()};
        if (replaces) {
            // Half the new length, so old and new bytes differ in size as well as in content.
            t.oldBytes = OldBytes(sample.plain.size() / 2);
            WriteFile(folder / out, *t.oldBytes);
        }
        l.targets.push_back(t);
        return l;
    };
    return p;
}

// Unpacks a folder of files in one run, with one target per input. Both folders are made
// beforehand, and `force` decides whether the outputs already exist.
WritePath PellwickFolder(bool force) {
    WritePath p = Path(force ? "PellwickFolderForce" : "PellwickFolder", "pellwick", force,
                       kPellwickFolder, kPellwickHelp, ".pellwick-part");
    p.layOut = [force](const fs::path& folder, const Options& o) {
        fs::create_directories(folder / "in");
        fs::create_directories(folder / "out");
        Layout l;
        l.command = In(folder, {Program("pellwick").string(), "-r"});
        if (force) l.command.argv.push_back("--force");
        // The folder names go in last, so the command reads -r in out, or -r --force in out.
        l.command.argv.insert(l.command.argv.end(), {"in", "out"});
        for (int i = 0; i < o.files; ++i) {
            // Only the first file takes the name from the options; the rest are f1.bin, f2.bin and
            // so on. A case that names its target must avoid those, or two inputs would share a
            // file.
            const std::string name =
                i == 0 && !o.targetName.empty() ? o.targetName : "f" + std::to_string(i) + ".bin";
            // At most four different samples, however many files are asked for: with seed 1 the
            // files use seeds 1, 2, 3, 4, then 1 again. This keeps a run of many files from
            // packing a new sample for each.
            const Packed& sample = PackedSample(o.size, o.seed + static_cast<std::uint64_t>(i % 4));
            WriteFile(folder / "in" / name, sample.packed);
            l.keep["in/" + name] = sample.packed;
            Target t{"out/" + name, std::nullopt, Equals(sample.plain), sample.plain.size()};
            if (force) {
                // Lengths of 1000, 1001, 1002 and so on, so no two old targets are alike and a
                // mix-up between files shows.
                t.oldBytes = OldBytes(1000 + static_cast<std::size_t>(i));
                WriteFile(folder / t.name, *t.oldBytes);
            }
            l.targets.push_back(t);
        }
        return l;
    };
    return p;
}

// --- seedwright-names and the map-file core ----------------------------------

const std::string kPair1 = "Player 1=Kathrine";
// The pairs given on the command line must stay in step with the names in RenamedMap, which works
// out the expected result from its own copies.
const std::string kPair2 = "Player 2=Torvald_";

// Applies both renames in the order of the command line, giving the whole map a success must
// leave.
std::string RenamedMap(const std::string& map) {
    return Renamed(Renamed(map, "Player 1", "Kathrine"), "Player 2", "Torvald_");
}

// A refusal and a failed write share status 2, so the status alone cannot tell them apart.
const Statuses kNames{0, 2, 2, 3};
const std::vector<std::string> kNamesHelp{"0 when saved", "2 on an error",
                                          "exit status 3: interrupted", "hard links"};

// InPlace changes the input itself; the other two write to a second file with -o, and OutForce
// finds that file already there.
enum class NamesForm { InPlace, OutNew, OutForce };

WritePath Names(NamesForm form) {
    // The Name Editor's copy, FILE.PID.tmp, is the engine's temporary file.
    WritePath p = Path(form == NamesForm::InPlace  ? "NamesInPlace"
                       : form == NamesForm::OutNew ? "NamesOutNew"
                                                   : "NamesOutForce",
                       "seedwright-names", form != NamesForm::OutNew, kNames, kNamesHelp,
                       ".seedwright-part", ".tmp");
    p.layOut = [form](const fs::path& folder, const Options& o) {
        const std::string map = MapBytes(o.size == Size::Small ? 40 << 10 : 6 << 20, o.seed);
        Layout l;
        // Here the input is also the target, so it is not listed in `keep`, whose files must never
        // change. The map as first written serves as the old bytes.
        if (form == NamesForm::InPlace) {
            const std::string file = Pick(o, "map.scn");
            WriteFile(folder / file, map);
            l.command =
                In(folder, {Program("seedwright-names").string(), "rename", file, kPair1, kPair2});
            l.targets.push_back({file, map, Equals(RenamedMap(map)), map.size()});
            return l;
        }
        const std::string out = Pick(o, "out.scn");
        WriteFile(folder / "map.scn", map);
        l.keep["map.scn"] = map;
        l.command = In(folder, {Program("seedwright-names").string(), "rename", "map.scn", kPair1,
                                kPair2, "-o", out});
        // The new length is taken to be that of the map before the rename, as in the in-place
        // form.
        Target t{out, std::nullopt, Equals(RenamedMap(map)), map.size()};
        if (form == NamesForm::OutForce) {
            l.command.argv.push_back("--force");
            t.oldBytes = OldBytes(map.size() / 3);
            WriteFile(folder / out, *t.oldBytes);
        }
        l.targets.push_back(t);
        return l;
    };
    return p;
}

// The map-file core as the windows run it, through its driver: "Save
// Selected Scenario as a New Multiplayer Map" after a Yes.
const Statuses kMapCore{0, 1, 1, 4};

// Gives no program name and no help phrases, because the run goes through a driver and not through
// a console front with a --help of its own.
WritePath MapSaveAsMultiplayer(bool replaces) {
    WritePath p = Path(replaces ? "MapSaveAsMultiplayer" : "MapSaveAsMultiplayerNew", "", replaces,
                       kMapCore, {}, ".seedwright-part");
    p.layOut = [replaces](const fs::path& folder, const Options& o) {
        const std::string map = MapBytes(o.size == Size::Small ? 40 << 10 : 6 << 20, o.seed);
        std::string ees = Pick(o, "Lake.ees");
        // Drops the last four characters, "Lake.ees" giving "Lake", so a target name from the
        // options must end in a dot and three letters.
        const std::string stem = ees.substr(0, ees.size() - 4);
        fs::create_directories(folder / "Scenarios");
        fs::create_directories(folder / "Saved Games");
        WriteFile(folder / "Scenarios" / (stem + ".scn"), map);
        Layout l;
        // Only the scenario's name is passed. The driver is not told the target, which is expected
        // in Saved Games under the same stem with the other ending.
        l.command = In(folder, {Program("seedwright_write_paths").string(), "save-as-multiplayer",
                                stem + ".scn"});
        l.keep["Scenarios/" + stem + ".scn"] = map;
        Target t{"Saved Games/" + ees, std::nullopt, Equals(map), map.size()};
        if (replaces) {
            t.oldBytes = OldBytes(map.size() / 2);
            WriteFile(folder / t.name, *t.oldBytes);
        }
        l.targets.push_back(t);
        return l;
    };
    return p;
}

// --- quillmere ---------------------------------------------------------------

const Statuses kQuillmereCli{0, 1, 1, 3};
const std::vector<std::string> kQuillmereHelp{"1 the work failed", "3 interrupted",
                                              "hard links are split"};

// The values index the three arrays in Quillmere, so a new kind needs an entry at the same place
// in each of them.
enum class Texturing { ExportTga, ExportPng, PreviewBmp, ToSst };

// The PNG the program writes for a texture, from a run in a folder of its
// own; checked to be a PNG of the texture's size.
std::string MakeReferencePng(const Texture& t, std::uint64_t seed) {
    // The process id keeps test processes that run side by side apart, and the seed and width keep
    // the samples of one process apart.
    const fs::path folder =
        fs::temp_directory_path() / ("contract-png-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(seed) + "-" + std::to_string(t.width));
    // Clears what an earlier process with the same id may have left, so an old out.png cannot pass
    // for the new one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteFile(folder / "in.sst", t.sst);
    Command c =
        In(folder, {Program("quillmere-cli").string(), "--export-png", "in.sst", "out.png"});
    c.env = {"XDG_DATA_HOME=" + (folder / ".work").string()};
    const Outcome o = RunCommand(c);
    // Read before the folder is removed; the checks come after the removal, so a failed run does
    // not leave the folder behind when they throw.
    const std::string png = ReadFile(folder / "out.png");
    fs::remove_all(folder);
    // The reference comes from the program under test, so comparing with it shows that an export
    // matches an undisturbed run. Of the picture itself, only the format and the size are checked
    // here.
    if (!o.exitedWith(0) || !IsPngOfSize(png, t.width, t.height))
        throw std::runtime_error("the reference PNG could not be made: " + o.describe());
    return png;
}

// The same, made once per texture.
const std::string& ReferencePng(const Texture& t, Size size, std::uint64_t seed) {
    // The key holds only size and seed, so `t` must be the TextureSample of that same pair;
    // another texture would get the wrong picture.
    static std::map<std::uint64_t, std::string> pngs;
    return Cached(pngs, size, seed, [&] { return MakeReferencePng(t, seed); });
}

WritePath Quillmere(Texturing kind, bool force) {
    static const char* const names[] = {"ExportTga", "ExportPng", "PreviewBmp", "ToSst"};
    static const char* const options[] = {"--export-tga", "--export-png", "--preview-bmp",
                                          "--to-sst"};
    static const char* const outs[] = {"out.tga", "out.png", "out.bmp", "out.sst"};
    const int k = static_cast<int>(kind);
    WritePath p = Path(std::string("Quillmere") + names[k] + (force ? "Force" : "New"),
                       "quillmere-cli", force, kQuillmereCli, kQuillmereHelp, ".quillmere-part");
    // These fixed names carry neither the marker nor a process id, so ownTemporary does not
    // recognise them and they are listed apart.
    p.workingNames = {"tmptga.sst", "tmptga2.sst", "tmpsst.tga"};
    p.layOut = [kind, force, k](const fs::path& folder, const Options& o) {
        Layout l;
        const std::string out = Pick(o, outs[k]);
        std::string input;
        std::function<bool(const std::string&)> isNew;
        std::size_t size = 0;
        // The conversion runs the other way, from TGA to texture. There are no ready bytes to
        // compare with, so the result is judged by whether it is a texture of this TGA.
        if (kind == Texturing::ToSst) {
            const int side = TextureSide(o.size);
            const std::string tga = MakeTga(side, side, o.seed);
            input = "in.tga";
            WriteFile(folder / input, tga);
            l.keep[input] = tga;
            isNew = [tga](const std::string& b) { return IsTextureOf(b, tga); };
            // A converted file is taken to be 15 bytes longer than its TGA; the studio's
            // conversion below uses the same sum.
            size = tga.size() + 15;
        } else {
            const Texture& t = TextureSample(o.size, o.seed);
            input = "in.sst";
            WriteFile(folder / input, t.sst);
            l.keep[input] = t.sst;
            std::string bytes = kind == Texturing::ExportTga ? t.tga : t.preview;
            // Only PNG needs a reference run; the TGA and the preview come with the texture
            // sample.
            if (kind == Texturing::ExportPng) bytes = ReferencePng(t, o.size, o.seed);
            size = bytes.size();
            isNew = Equals(bytes);
        }
        l.command = In(folder, {Program("quillmere-cli").string(), options[k], input, out});
        // The working files in a per-user data folder of the run's own.
        l.command.env = {"XDG_DATA_HOME=" + (folder / ".work").string()};
        // Must follow XDG_DATA_HOME above: the program's working files are looked for in the
        // Quillmere folder beneath it.
        l.workingFolders = {folder / ".work" / "Quillmere"};
        Target target{out, std::nullopt, isNew, size};
        if (force) {
            l.command.argv.push_back("--force");
            target.oldBytes = OldBytes(3000);
            WriteFile(folder / out, *target.oldBytes);
        }
        l.targets.push_back(target);
        return l;
    };
    return p;
}

// The studio's core save paths, through their driver: the text panels' Save,
// the Textures panel's export and conversion, the texture browser's exports
// as TGA and PNG, each over an existing file (after the Yes of "Replace
// it?"), with the working files in "work".
const Statuses kStudioCore{0, 1, 1, 3};

// The values index `names` in Studio, so the order of the two must agree.
enum class StudioSave { Text, Export, Convert, BrowserTga, BrowserPng };

// Always a replacing path: each kind lays out an old target before the run.
WritePath Studio(StudioSave kind) {
    static const char* const names[] = {"StudioTextSave", "StudioExport", "StudioConvert",
                                        "StudioBrowserTga", "StudioBrowserPng"};
    WritePath p = Path(names[static_cast<int>(kind)], "", true, kStudioCore, {}, ".quillmere-part");
    p.workingNames = {"tmptga.sst", "tmptga2.sst", "tmpsst.tga"};
    p.layOut = [kind](const fs::path& folder, const Options& o) {
        Layout l;
        fs::create_directories(folder / "work");
        l.workingFolders = {folder / "work"};
        const std::string driver = Program("quillmere_core_writes").string();
        // The text is loaded from and saved to the same file, which is why the driver gets the
        // name twice and nothing goes into `keep`. The expected result is the old text plus
        // "\r\nadded", which is 2 + 5 = 7 bytes more.
        if (kind == StudioSave::Text) {
            const std::string file = Pick(o, "script.tai");
            const std::string text = ScriptText(o.size == Size::Small ? 40 << 10 : 6 << 20, o.seed);
            WriteFile(folder / file, text);
            l.command = In(folder, {driver, "text", file, file, "work"});
            l.targets.push_back({file, text, Equals(text + "\r\nadded"), text.size() + 7});
            return l;
        }
        const std::string out = Pick(o, kind == StudioSave::Convert      ? "out.sst"
                                        : kind == StudioSave::BrowserPng ? "out.png"
                                                                         : "out.tga");
        std::function<bool(const std::string&)> isNew;
        std::size_t size = 0;
        if (kind == StudioSave::BrowserTga || kind == StudioSave::BrowserPng) {
            // The browser writes what the console's exports write.
            const Texture& t = TextureSample(o.size, o.seed);
            WriteFile(folder / "in.sst", t.sst);
            l.keep["in.sst"] = t.sst;
            const bool png = kind == StudioSave::BrowserPng;
            l.command =
                In(folder, {driver, png ? "browser-png" : "browser-tga", "in.sst", out, "work"});
            // For PNG the expected bytes come from a console run, so this path also fails if the
            // studio and the console stop writing the same file.
            const std::string bytes = png ? ReferencePng(t, o.size, o.seed) : t.tga;
            isNew = Equals(bytes);
            size = bytes.size();
        } else if (kind == StudioSave::Export) {
            const Texture& t = TextureSample(o.size, o.seed);
            WriteFile(folder / "in.sst", t.sst);
            l.keep["in.sst"] = t.sst;
            l.command = In(folder, {driver, "export", "in.sst", out, "work"});
            isNew = Equals(t.tga);
            size = t.tga.size();
        } else {
            const int side = TextureSide(o.size);
            const std::string tga = MakeTga(side, side, o.seed);
            WriteFile(folder / "in.tga", tga);
            l.keep["in.tga"] = tga;
            l.command = In(folder, {driver, "convert", "in.tga", out, "work"});
            isNew = [tga](const std::string& b) { return IsTextureOf(b, tga); };
            size = tga.size() + 15;
        }
        const std::string old = OldBytes(3000);
        WriteFile(folder / out, old);
        l.targets.push_back({out, old, isNew, size});
        return l;
    };
    return p;
}

} // namespace

// Only builds a path and does not check that the program exists; a wrong one shows when the run is
// started.
fs::path Program(const std::string& name) {
    // The map tool's driver lives beside the tests; DRIVER_DIR points the
    // suite at another build's (an older build to compare with).
    if (name == "seedwright_write_paths") {
        // An empty DRIVER_DIR counts as unset. A set one wins over the folder compiled in, and
        // without either the driver is looked for in BIN_DIR like the other programs.
        if (const char* dir = std::getenv("DRIVER_DIR"); dir != nullptr && *dir != '\0')
            return fs::path(dir) / name;
#ifdef CONTRACT_DRIVER_DIR
        return fs::path(CONTRACT_DRIVER_DIR) / name;
#endif
    }
    // Without BIN_DIR (the suite started by hand) the runs fail to start and
    // say so with this path.
    const char* bin = std::getenv("BIN_DIR");
    return fs::path(bin != nullptr && *bin != '\0' ? bin : "BIN_DIR-is-not-set") / name;
}

// Built on the first call and then shared, so references to its entries hold until the process
// ends. Building it runs no program and writes no file, which keeps merely listing the tests
// cheap.
const std::vector<WritePath>& AllWritePaths() {
    static const std::vector<WritePath> all = [] {
        std::vector<WritePath> v{
            PellwickOne(false),         PellwickOne(true),          PellwickFolder(false),
            PellwickFolder(true),       Names(NamesForm::InPlace),  Names(NamesForm::OutNew),
            Names(NamesForm::OutForce), MapSaveAsMultiplayer(true), MapSaveAsMultiplayer(false)};
        // Four kinds, each new and forced, add 8 paths to the 9 above; the studio's 5 bring the
        // table to 22.
        for (Texturing k :
             {Texturing::ExportTga, Texturing::ExportPng, Texturing::PreviewBmp, Texturing::ToSst})
            for (bool force : {false, true})
                v.push_back(Quillmere(k, force));
        for (StudioSave k : {StudioSave::Text, StudioSave::Export, StudioSave::Convert,
                             StudioSave::BrowserTga, StudioSave::BrowserPng})
            v.push_back(Studio(k));
        return v;
    }();
    return all;
}

// Returns copies in table order, each with its own closures, so the caller may keep or change them
// without touching the table.
std::vector<WritePath> ReplacingWritePaths() {
    std::vector<WritePath> v;
    for (const WritePath& p : AllWritePaths())
        if (p.replaces) v.push_back(p);
    return v;
}

const WritePath& FindWritePath(const std::string& name) {
    for (const WritePath& p : AllWritePaths())
        if (p.name == name) return p;
    // An unknown name throws instead of returning some default, so a misspelt or renamed path
    // stops its case at once.
    throw std::runtime_error("no write path " + name);
}

} // namespace contract
