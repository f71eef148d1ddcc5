/*
 * Turns the files and folders a player picks into a plan of copies, carries the plan out and words
 * the result. planImport collects the files, reads the default names in each, derives the slot
 * counts and from them the target name, and compares the file with what the working folder holds.
 * runImport copies by the outcome an item carries and overwrites it with what happened, and
 * importReport sorts the items into sections by it. The ImportPlan is the state these steps share,
 * so the order is planImport, replacedTargets for the question, runImport, importReport.
 */
#include "core/seedimport.h"

#include "core/premademaps.h"
#include "host/host.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>

namespace seedwright::seeds {

namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 8;        // player slots that carry a default name
// Agrees with the two-human minimum in readSlotCounts: computers follow the humans, so slot 3 is
// the earliest one they can take.
constexpr int kFirstCpuSlot = 3; // computer placeholders exist from slot 3
// Caps what a file name may claim: with three humans, at most 13 computers are believed.
constexpr int kMostPlayers = 16; // humans and computers together
// Entries directly in the picked folder have depth 0, so a file below four nested subfolders is
// still read and one below five is not.
constexpr int kFolderDepth = 4;  // levels of subfolders read in a picked folder
constexpr const char* kCrLf = "\r\n";

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A path as the player's system writes it ('\' on Windows).
std::string shown(const std::string& utf8Path) {
    // For messages only; the plan keeps the path in the form it was read with.
    fs::path path = host::pathFromUtf8(utf8Path);
    path.make_preferred();
    return host::utf8FromPath(path);
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: tolower is undefined for a negative char, which a UTF-8
    // byte above 127 can be.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "Dunmarrow<H>PM<C>.ini" in any letter case, its two numbers; nullopt for
// any other name.
std::optional<SlotCounts> countsInName(std::string_view name) {
    const std::string text = lower(name);
    const std::string head = "dunmarrow";
    const std::string tail = ".ini";
    // The <= refuses a bare "Dunmarrow.ini" and makes sure head and tail do not overlap, so the
    // length taken for the middle cannot wrap below zero.
    if (text.size() <= head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return std::nullopt;
    const std::string middle = text.substr(head.size(), text.size() - head.size() - tail.size());
    // The middle must be one or two characters, "pm", then one or two characters: "10pm6" gives pm
    // = 1 + 1 = 2 and is accepted, "100pm6" is not.
    const auto pm = middle.find("pm");
    if (pm == std::string::npos || pm == 0 || pm + 2 >= middle.size() || pm > 2 ||
        middle.size() - pm - 2 > 2)
        return std::nullopt;
    const std::string h = middle.substr(0, pm);
    const std::string c = middle.substr(pm + 2);
    const auto digits = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    if (!digits(h) || !digits(c)) return std::nullopt;
    // Both parts are now one or two plain digits, so stoi can neither throw nor overflow.
    return SlotCounts{std::stoi(h), std::stoi(c)};
}

// The result points into the constant table kMaps, so it stays valid and is not to be freed.
const premade::PremadeMap* premadeNamed(std::string_view fileName) {
    const std::string name = lower(fileName);
    for (const auto& map : premade::kMaps)
        if (lower(map.dataFile) == name) return &map;
    return nullptr;
}

// The default names a map of these counts carries.
quickname::DefaultNamesFound namesOf(SlotCounts counts) {
    quickname::DefaultNamesFound names;
    for (int k = 1; k <= std::min(counts.humans, kSlots); ++k)
        names.human[static_cast<std::size_t>(k)] = true;
    // Computer slots are numbered on from the humans: counts 4 and 1 set human 1 to 4 and computer
    // 5. Slots above 8 have no placeholder, hence the cap.
    for (int k = counts.humans + 1; k <= std::min(counts.humans + counts.computers, kSlots); ++k)
        names.computer[static_cast<std::size_t>(k)] = true;
    return names;
}

bool sameNames(const quickname::DefaultNamesFound& a, const quickname::DefaultNamesFound& b) {
    return a.human == b.human && a.computer == b.computer;
}

std::string playerName(int k) {
    return quoted("Player " + std::to_string(k));
}
std::string cpuName(int k) {
    return quoted("CPUpla " + std::to_string(k));
}

std::string describeCounts(SlotCounts counts) {
    return std::to_string(counts.humans) + " human, " + std::to_string(counts.computers) +
           " computer";
}

// Whether two files hold the same bytes.
bool sameContent(const fs::path& a, const fs::path& b) {
    // Comparing sizes first spares reading two large maps that cannot be equal. A file whose size
    // is not available, or that does not open, counts as different, so it is never reported as
    // already there on a guess.
    const auto sizeA = host::fileSize(a);
    const auto sizeB = host::fileSize(b);
    if (!sizeA || !sizeB || *sizeA != *sizeB) return false;
    std::ifstream inA(a, std::ios::binary);
    std::ifstream inB(b, std::ios::binary);
    if (!inA || !inB) return false;
    std::vector<char> bufA(64 * 1024), bufB(64 * 1024);
    // The last, partial read sets the stream's end state and ends the loop after its bytes were
    // compared. When the size is an exact multiple of the buffer, one more read returns 0 bytes
    // and the break ends it.
    while (inA && inB) {
        inA.read(bufA.data(), static_cast<std::streamsize>(bufA.size()));
        inB.read(bufB.data(), static_cast<std::streamsize>(bufB.size()));
        const auto gotA = inA.gcount();
        if (gotA != inB.gcount()) return false;
        if (!std::equal(bufA.begin(), bufA.begin() + gotA, bufB.begin())) return false;
        if (gotA == 0) break;
    }
    return true;
}

// Leans towards "exists": a path whose status cannot be determined counts as taken, and
// symlink_status makes a link with no file behind it count too. The plan then asks before
// replacing instead of assuming a free name.
bool existsAt(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return status.type() == fs::file_type::none || fs::exists(status);
}

// The regular files a picked path stands for: itself, or those within a
// folder, sorted, up to the limit.
void collectFiles(const fs::path& picked, std::vector<fs::path>& files, std::size_t& leftOut) {
    std::error_code ec;
    if (!fs::is_directory(picked, ec)) {
        files.push_back(picked); // read (or refused) as picked, whatever it is
        return;
    }
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(picked, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        // Stops the descent below this entry only; its siblings are still visited.
        if (it.depth() >= kFolderDepth) it.disable_recursion_pending();
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = host::utf8FromPath(it->path().filename());
        if (!name.empty() && name[0] == '.') continue; // hidden files of the system
        found.push_back(it->path());
    }
    // Directory iteration has no fixed order. Sorting before the limit is applied makes the same
    // files pass it each time, and settles which of two files with the same target comes first.
    std::sort(found.begin(), found.end());
    for (const auto& file : found) {
        // The limit counts files from earlier picks as well, while a file picked directly is added
        // without being checked against it.
        if (files.size() >= kMostFilesPerImport) {
            ++leftOut;
            continue;
        }
        files.push_back(file);
    }
}

// Why a file cannot be read as a map, or nullopt.
std::optional<std::string> unreadable(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    // Type none means the status query itself failed, so ec holds the reason; a path that simply
    // is not there has the type not_found and is handled next.
    if (status.type() == fs::file_type::none)
        return "it cannot be read (" + host::reasonInWords(ec) + ")";
    if (!fs::exists(status)) return std::string("it does not exist");
    if (!fs::is_regular_file(status)) return std::string("it is not a regular file");
    return std::nullopt;
}

// An item starts out as Refused, so each early return needs to set only the reason. Outcome
// Planned is set only once target and counts are both filled in, which lineFor and planImport rely
// on.
ImportItem readOne(const fs::path& file) {
    ImportItem item;
    item.source = host::utf8FromPath(file);
    if (const auto why = unreadable(file)) {
        item.reason = *why;
        return item;
    }
    const auto names = quickname::findDefaultNamesInFile(item.source);
    if (!names) {
        item.reason = "it cannot be read";
        return item;
    }
    const std::string fileName = host::utf8FromPath(file.filename());
    // Read before the premade check because a premade name with the wrong content quotes these
    // counts, or this reason, in its message.
    const SlotReading reading = readSlotCounts(*names, fileName);
    item.counts = reading.counts;

    if (const premade::PremadeMap* map = premadeNamed(fileName)) {
        const SlotCounts expected{map->humans, map->computers};
        // The name alone is not enough: a file called "4P1CGVa.ini" must hold "Player 1" to
        // "Player 4" and "CPUpla 5" and no other default name, else it is refused rather than
        // filed under its seed name.
        if (!sameNames(*names, namesOf(expected))) {
            item.reason =
                "it is named like the premade map " + quoted(std::string(map->entry)) + " (" +
                describeCounts(expected) + "), but its default player names " +
                (reading.counts ? "are those of a " + describeCounts(*reading.counts) + " map"
                                : "do not fit: " + reading.reason);
            return item;
        }
        item.counts = expected;
        item.premade = true;
        item.target = std::string(map->dataFile);
        item.outcome = Outcome::Planned;
        return item;
    }
    if (!reading.counts) {
        item.reason = reading.reason;
        return item;
    }
    item.target = seedFileName(*reading.counts);
    item.outcome = Outcome::Planned;
    return item;
}

// Words one item for the report. The counts are dereferenced without a check because the outcomes
// in that branch are reached only by items whose counts were set.
std::string lineFor(const ImportItem& item) {
    const std::string from = shown(item.source);
    switch (item.outcome) {
    case Outcome::Imported:
    case Outcome::Replaced:
    case Outcome::Planned:
    case Outcome::Replaces:
        return item.target + " (" +
               (item.premade ? std::string("premade map") : describeCounts(*item.counts)) +
               (item.outcome == Outcome::Replaced ? ", replaced the file that was there" : "") +
               ") from " + from;
    case Outcome::AlreadyThere:
        return item.target + ": already there, the same map as " + from;
    case Outcome::KeptExisting:
        return from + ": not copied, the " + item.target + " that was there is kept";
    case Outcome::Refused:
    case Outcome::Failed:
        break;
    }
    return from + ": " + item.reason;
}

// A blank line goes before each section but the first. With 15 entries and a limit of 12, twelve
// are listed and the line "... and 3 more" follows.
void appendSection(std::vector<std::string>& lines, const std::string& heading,
                   const std::vector<std::string>& entries, std::size_t most) {
    if (entries.empty()) return;
    if (!lines.empty()) lines.emplace_back();
    lines.push_back(heading);
    for (std::size_t i = 0; i < entries.size() && i < most; ++i)
        lines.push_back("  " + entries[i]);
    if (entries.size() > most)
        lines.push_back("  ... and " + std::to_string(entries.size() - most) + " more");
}

} // namespace

// Works in steps that depend on each other: first the humans must run from 1 without a gap, then
// the computers must follow them without a gap, and only when slot 8 is reached is the file name
// consulted. Each refusal returns empty counts and a reason that reads on after "file: ".
SlotReading readSlotCounts(const quickname::DefaultNamesFound& names, std::string_view fileName) {
    const int humans = names.humanCount();
    if (humans == 0)
        return {std::nullopt, "it holds none of the default player names " + playerName(1) +
                                  " to " + playerName(kSlots) +
                                  ", so its slots cannot be told (the players of a seed map keep "
                                  "their default names)"};
    // A lone "Player 3" does not stop here; the next loop refuses it for lacking "Player 1".
    if (humans == 1 && names.human[1])
        return {std::nullopt,
                "it holds only " + playerName(1) + "; a seed map has two human slots or more"};
    // With `humans` names present, finding 1 to `humans` all set proves that none lies above.
    // Names 1, 2 and 4 give a count of 3, and slot 3 is then the gap.
    for (int k = 1; k <= humans; ++k)
        if (!names.human[static_cast<std::size_t>(k)]) {
            int beyond = k + 1;
            // Needs no bound: a gap within the first `humans` slots means that another name of
            // that count lies higher up.
            while (!names.human[static_cast<std::size_t>(beyond)])
                ++beyond;
            return {std::nullopt, "it holds " + playerName(beyond) + " but not " + playerName(k) +
                                      ", so its human slots cannot be told"};
        }

    // Starts at the humans so that a map without computer placeholders ends up with last - humans
    // = 0 computers.
    int last = humans; // the highest slot with a placeholder
    for (int k = kFirstCpuSlot; k <= kSlots; ++k) {
        if (!names.computer[static_cast<std::size_t>(k)]) continue;
        if (k <= humans)
            return {std::nullopt, "it holds both " + playerName(k) + " and " + cpuName(k) +
                                      ", so its slots cannot be told"};
        last = std::max(last, k);
    }
    // Two humans with "CPUpla 3" and "CPUpla 5" give last = 5, and the empty slot 4 is refused;
    // with 3, 4 and 5 present the result is 2 humans and 3 computers.
    for (int k = humans + 1; k < last; ++k)
        if (!names.computer[static_cast<std::size_t>(k)])
            return {std::nullopt, "it holds " + cpuName(last) + " but not " + cpuName(k) +
                                      ", so its computer players cannot be told"};
    if (last < kSlots) return {SlotCounts{humans, last - humans}, {}};

    // The computer placeholders reach the last slot (or the humans fill
    // every slot): more computer players carry no name, so only the file's
    // name can say how many there are.
    const int fewest = kSlots - humans;
    // Three humans with placeholders up to slot 8 leave 5 to 13 computers, so "Dunmarrow3PM9.ini"
    // settles on 9. A name with another human count, or a number outside that range, is ignored
    // and the file refused.
    const int most = kMostPlayers - humans;
    if (const auto named = countsInName(fileName);
        named && named->humans == humans && named->computers >= fewest && named->computers <= most)
        return {named, {}};
    const std::string example = "Dunmarrow" + std::to_string(humans) + "PM";
    const std::string which =
        humans == kSlots ? "it has eight human slots and no slot is left to name a computer player"
                         : "its computer players fill every slot up to " + std::to_string(kSlots);
    return {std::nullopt, which + ", so it may have " + std::to_string(fewest) + " to " +
                              std::to_string(most) + " of them: name it " + example +
                              std::to_string(fewest) + ".ini ... " + example +
                              std::to_string(most) + ".ini for its count and import it again"};
}

std::string seedFileName(SlotCounts counts) {
    return maps::seedFileName(std::to_string(counts.humans), std::to_string(counts.computers));
}

bool hasSeedMaps(const std::string& folder) {
    // A folder that gives no listing counts as one without seed maps.
    const auto seeds = host::listMatching(host::pathFromUtf8(folder), "Dunmarrow*PM*.ini");
    return seeds && !seeds->empty();
}

MissingData findMissingData(const std::string& workingFolder) {
    MissingData missing;
    missing.noSeedMaps = !hasSeedMaps(workingFolder);
    for (const auto& map : premade::kMaps) {
        std::error_code ec;
        const fs::path file =
            host::pathFromUtf8(maps::fullPath(workingFolder, std::string(map.dataFile)));
        // A folder of that name, or a file whose status cannot be read, is reported as missing
        // too.
        if (!fs::is_regular_file(file, ec)) missing.premadeFiles.emplace_back(map.dataFile);
    }
    return missing;
}

int ImportPlan::count(Outcome outcome) const {
    return static_cast<int>(std::count_if(
        items.begin(), items.end(), [&](const ImportItem& i) { return i.outcome == outcome; }));
}

// Items keep the order of the picks, sorted within each picked folder. That order decides which
// file gets a target when several want the same one.
ImportPlan planImport(const std::vector<std::string>& picked, const std::string& workingFolder,
                      std::size_t* leftOut) {
    ImportPlan plan;
    plan.workingFolder = workingFolder;
    std::vector<fs::path> files;
    std::size_t notRead = 0;
    for (const std::string& path : picked)
        collectFiles(host::pathFromUtf8(path), files, notRead);
    if (leftOut) *leftOut = notRead;

    // The same file picked twice (also through a folder) is read once.
    std::set<std::string> seen;
    // Holds indexes, not pointers, because plan.items moves its elements as it grows. The key is
    // in lower case so that names differing only in case count as one target.
    std::map<std::string, std::size_t> firstForTarget; // target (lower case) -> item
    for (const fs::path& file : files) {
        std::error_code ec;
        // Compares paths as text, with "." and ".." resolved but links not followed. A repeated
        // path is skipped without an item of its own.
        const fs::path absolute = fs::absolute(file, ec).lexically_normal();
        if (!seen.insert(host::utf8FromPath(absolute)).second) continue;
        ImportItem item = readOne(absolute);
        if (item.outcome == Outcome::Planned) {
            const fs::path target = host::pathFromUtf8(maps::fullPath(workingFolder, item.target));
            const std::string key = lower(item.target);
            if (const auto first = firstForTarget.find(key); first != firstForTarget.end()) {
                const ImportItem& earlier = plan.items[first->second];
                const bool same = sameContent(absolute, host::pathFromUtf8(earlier.source));
                item.reason = (same ? "the same map as " : "another file of the same counts, ") +
                              shown(earlier.source) +
                              (same ? "" : ", is imported as " + item.target);
                // A refused item carries no target, so the name stays with the earlier file alone.
                item.target.clear();
                item.outcome = Outcome::Refused;
            } else {
                // The size is the index this item gets, since the push_back at the end of this
                // pass adds it next.
                firstForTarget.emplace(key, plan.items.size());
                // Picking a file that already lies in the working folder under its target name is
                // caught here, so it is not copied onto itself.
                if (host::sameFile(absolute, target) ||
                    (existsAt(target) && sameContent(absolute, target)))
                    item.outcome = Outcome::AlreadyThere;
                else if (existsAt(target))
                    item.outcome = Outcome::Replaces;
            }
        }
        plan.items.push_back(std::move(item));
    }
    return plan;
}

void runImport(ImportPlan& plan, maps::Replace replace) {
    for (ImportItem& item : plan.items) {
        // Items that were refused or already there keep their outcome and are not touched.
        if (item.outcome != Outcome::Planned && item.outcome != Outcome::Replaces) continue;
        const fs::path source = host::pathFromUtf8(item.source);
        const std::string folder = host::utf8FromPath(source.parent_path());
        const std::string name = host::utf8FromPath(source.filename());
        // Needs both the clash found by the plan and the caller's Yes. An item planned as new is
        // copied with Ask even under Replace::Yes, so a file that turned up in the meantime was
        // not part of the question and is kept.
        const bool mayReplace = item.outcome == Outcome::Replaces && replace == maps::Replace::Yes;
        const maps::Result copied =
            maps::copyMap(folder, name, plan.workingFolder, item.target,
                          mayReplace ? maps::Replace::Yes : maps::Replace::Ask);
        if (copied) {
            item.outcome = mayReplace ? Outcome::Replaced : Outcome::Imported;
        } else if (copied.status == maps::Status::TargetExists) {
            item.outcome = Outcome::KeptExisting;
        } else {
            item.outcome = Outcome::Failed;
            item.reason = "not copied: " + copied.describe();
        }
    }
}

// Call it between planImport and runImport: the run changes every Replaces outcome, after which
// the list is empty.
std::vector<std::string> replacedTargets(const ImportPlan& plan) {
    std::vector<std::string> names;
    for (const ImportItem& item : plan.items)
        if (item.outcome == Outcome::Replaces) names.push_back(item.target);
    return names;
}

std::string importReport(const ImportPlan& plan, std::size_t leftOut, std::size_t mostLines) {
    std::vector<std::string> copied, there, kept, notCopied;
    for (const ImportItem& item : plan.items) {
        switch (item.outcome) {
        case Outcome::Imported:
        case Outcome::Replaced:
            copied.push_back(lineFor(item));
            break;
        case Outcome::AlreadyThere:
            there.push_back(lineFor(item));
            break;
        case Outcome::KeptExisting:
            kept.push_back(lineFor(item));
            break;
        // Planned and Replaces remain only when the plan was not run, so their files were indeed
        // not copied.
        case Outcome::Planned:
        case Outcome::Replaces:
        case Outcome::Refused:
        case Outcome::Failed:
            notCopied.push_back(lineFor(item));
            break;
        }
    }
    std::vector<std::string> lines;
    const std::string folder = shown(plan.workingFolder);
    if (copied.empty())
        lines.push_back("No map was copied into the folder " + folder + ".");
    else
        appendSection(lines,
                      std::to_string(copied.size()) +
                          (copied.size() == 1 ? " map was" : " maps were") +
                          " copied into the folder " + folder + ":",
                      copied, mostLines);
    appendSection(lines, "Already there:", there, mostLines);
    appendSection(lines, "Kept as they were:", kept, mostLines);
    appendSection(lines, "Not imported:", notCopied, mostLines);
    if (leftOut > 0) {
        lines.emplace_back();
        lines.push_back(std::to_string(leftOut) +
                        " more files were not read: one import reads at most " +
                        std::to_string(kMostFilesPerImport) + " files.");
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? kCrLf : "") + lines[i];
    return text;
}

} // namespace seedwright::seeds
