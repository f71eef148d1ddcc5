#include "nameeditor/engine.h"

#include "host/cp1252.h"
#include "host/host.h"
#include "host/safewrite.h"

#include "nameeditor/searchcore.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace seedwright {

namespace {

std::string trimSpaces(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

fs::path toPath(const std::string& utf8) {
    return nameeditor::hostPath(utf8);
}

// The name of a file without its folder, as the question about replacing it
// gives it.
std::string fileNameOnly(const std::string& utf8) {
    return host::utf8FromPath(host::pathFromUtf8(utf8).filename());
}

// The open temporary copy as the search core's byte source: views into the
// file's window buffer, writes into it.
class TempCopySource final : public search::ByteSource {
  public:
    explicit TempCopySource(ByteFile& file) : file_(file) {}
    std::int64_t size() const override { return file_.size(); }
    std::span<const search::Byte> view(std::int64_t offset) override {
        std::int64_t count = 0;
        const unsigned char* at = file_.view(offset, count);
        if (!at) return {};
        return {at, static_cast<std::size_t>(count)};
    }
    bool write(std::int64_t offset, std::span<const search::Byte> bytes) override {
        return file_.write(offset, reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::int64_t>(bytes.size()));
    }

  private:
    ByteFile& file_;
};

search::CaseMode caseMode(bool caseSensitive) {
    return caseSensitive ? search::CaseMode::Sensitive : search::CaseMode::IgnoreCase;
}

void tell(const ProgressSink& progress, Progress::Kind kind, std::int64_t offset = 0) {
    if (progress) progress({kind, offset});
}

// How messages name the temporary copy `copy` made beside `beside`: in the
// folder of the name it was given as, unless that name is a link, whose
// file lies elsewhere.
std::string copyNameFor(const std::string& givenAs, const host::WriteTarget& beside,
                        const fs::path& copy) {
    const fs::path given = host::pathFromUtf8(givenAs);
    if (!beside.followedLink()) return host::utf8FromPath(given.parent_path() / copy);
    fs::path folder = beside.folder().path();
#ifdef _WIN32
    // The folder's final path as the system gives it, without its prefix.
    const std::wstring text = folder.native();
    if (text.rfind(LR"(\\?\UNC\)", 0) == 0)
        folder = fs::path(LR"(\\)" + text.substr(8));
    else if (text.rfind(LR"(\\?\)", 0) == 0)
        folder = fs::path(text.substr(4));
#endif
    return host::utf8FromPath(folder / copy);
}

} // namespace

NameEngine::~NameEngine() {
    // An engine dropped with a file open leaves no temporary copy behind.
    if (isOpen()) EndRun();
}

std::string NameEngine::read(std::int64_t offset, std::int64_t count) {
    std::string out;
    if (!isOpen() || offset < 0 || count <= 0) return out;
    const std::int64_t end = std::min<std::int64_t>(offset + count, file_.size());
    while (offset < end) {
        std::int64_t available = 0;
        const unsigned char* at = file_.view(offset, available);
        if (!at) break;
        const std::int64_t n = std::min(available, end - offset);
        out.append(reinterpret_cast<const char*>(at), static_cast<std::size_t>(n));
        offset += n;
    }
    return out;
}

// ---- steps -----------------------------------------------------------------

OpenResult NameEngine::OpenTempCopy() {
    OpenResult result;
    result.file = FileName;
    tempIdentity_.reset();
    tempName_.clear();
    // The file is resolved once, now: every later step of this run works
    // on the file and the folder found here.
    auto target = std::make_unique<host::WriteTarget>();
    if (target->resolve(toPath(FileName)) || !target->existed() ||
        target->found().kind != host::FileKind::Regular) {
        result.refusal = Refusal::CouldNotOpen;
        return result;
    }
    // A run that saves the file it opened holds the lock from now on; one
    // that saves elsewhere only reads it.
    if (holdLock_ && !saveTarget_) {
        std::error_code ec;
        const auto lock = target->lock(host::kLockWait, ec);
        if (lock == host::WriteTarget::Lock::Busy) {
            result.refusal = Refusal::Busy;
            return result;
        }
        if (lock != host::WriteTarget::Lock::Held) {
            result.refusal = Refusal::CouldNotOpen;
            return result;
        }
    } else if (target->openForReading()) {
        result.refusal = Refusal::CouldNotOpen;
        return result;
    }
    host::HostFile* source = target->file();
    if (!source) {
        result.refusal = Refusal::CouldNotOpen;
        return result;
    }
    const std::uintmax_t size = target->found().size;
    result.size = size;
    if (size < 2 || size > static_cast<std::uintmax_t>(sizeLimit_)) {
        FileSize = static_cast<std::int64_t>(
            std::min<std::uintmax_t>(size, static_cast<std::uintmax_t>(sizeLimit_)));
        result.refusal = Refusal::FileSize;
        return result;
    }
    FileSize = static_cast<std::int64_t>(size);
    // The copy is the engine's own new file, beside the file it will be
    // saved as: a file of any other name (an earlier run's copy, a user's
    // file) is never taken over or deleted.
    const host::WriteTarget& beside = saveTarget_ ? *saveTarget_ : *target;
    const std::error_code made =
        nameeditor::makeTempCopy(*source, size, beside.folder(), beside.name(), temp_, opened_);
    if (made) {
        result.refusal = Refusal::TempCopyFailed;
        result.error = made;
        return result;
    }
    tempName_ = copyNameFor(saveTarget_ ? saveTargetName_ : FileName, beside, temp_.name());
    result.temp = tempName_;
    LastFound = -1;
    const auto copied = temp_.file().info();
    if (!copied) {
        // A copy that cannot be told from another file later is not used.
        temp_.remove();
        tempName_.clear();
        result.refusal = Refusal::CouldNotOpen;
        return result;
    }
    tempIdentity_ = copied->identity;
    file_.open(temp_.file(), FileSize);
    // Without the lock held, the file is looked at again (and locked) when
    // it is saved; its handle is not needed till then.
    if (!holdLock_) target->unlock();
    target_ = std::move(target);
    FileNum = 1;
    unsaved_ = false;
    return result;
}

NameEngine::CopyState NameEngine::tempCopyState(std::error_code& error) const {
    error.clear();
    if (!temp_.made()) return CopyState::Gone;
    const auto now = temp_.folder().look(temp_.name(), error);
    if (error) return CopyState::Unknown;
    if (!now) return CopyState::Gone;
    return tempIdentity_ && now->identity == *tempIdentity_ ? CopyState::Ours : CopyState::Other;
}

// The run on the open file ends: the window buffer goes, the temporary
// copy is removed unless it is gone or another file has taken its name
// (the name carries this process's id, but that file is someone else's),
// the locks go. Returns why the copy could not be removed.
std::error_code NameEngine::EndRun() {
    file_.close();
    std::error_code ec;
    const CopyState state = tempCopyState(ec);
    ec.clear();
    if (state == CopyState::Ours || state == CopyState::Unknown)
        ec = temp_.remove();
    else
        temp_.letGo();
    target_.reset();
    saveTarget_.reset();
    otherTarget_.reset();
    saveTargetName_.clear();
    FileNum = 0;
    return ec;
}

void NameEngine::setSaveTarget(const std::string& name, std::unique_ptr<host::WriteTarget> target) {
    saveTargetName_ = name;
    saveTarget_ = std::move(target);
}

SearchResult NameEngine::PrepareSearchString(const std::string& text, bool caseSensitive) {
    SearchResult result;
    search::PreparedSearch prepared = search::prepareSearch(text, caseMode(caseSensitive));
    if (prepared.problem == search::SearchProblem::NotInCodePage) {
        result.refusal = Refusal::SearchNotInCodePage;
        return result;
    }
    if (prepared.problem == search::SearchProblem::TooLong) {
        result.refusal = Refusal::SearchTooLong;
        return result;
    }
    SearchText = std::move(prepared.bytes);
    SearchLen = static_cast<std::int16_t>(SearchText.size());
    result.length = SearchText.size();
    return result;
}

Refusal NameEngine::PrepareReplacement(const std::string& replacement) {
    const auto wanted = static_cast<std::size_t>(std::max<std::int16_t>(SearchLen, 0));
    search::PreparedReplacement prepared = search::prepareReplacement(replacement, wanted);
    ReplaceText.clear();
    switch (prepared.status) {
    case search::ReplacementStatus::Ready:
        ReplaceText = std::move(prepared.bytes);
        return Refusal::None;
    case search::ReplacementStatus::NotInCodePage:
        return Refusal::ReplacementNotInCodePage;
    case search::ReplacementStatus::TooShort:
        return Refusal::ReplacementTooShort;
    case search::ReplacementStatus::Empty:
        break;
    }
    return Refusal::ReplacementEmpty;
}

// One forward pass from BytePos (the search core follows the byte-by-byte
// rules: a failed attempt resumes after the byte that differed).
void NameEngine::ScanForMatch(bool caseSensitive) {
    const search::Needle needle(SearchText, caseMode(caseSensitive));
    TempCopySource source(file_);
    search::Searcher searcher(source);
    applyScan(searcher.scan(needle, BytePos));
}

void NameEngine::applyScan(const search::ScanResult& result) {
    FoundFlag = result.found();
    ReadFailed = result.readFailed;
    LastFound = result.match;
    BytePos = result.next;
}

SearchResult NameEngine::FindAndShow(const std::string& text, bool caseSensitive,
                                     const ProgressSink& progress) {
    SearchResult result = PrepareSearchString(text, caseSensitive);
    if (result.refusal != Refusal::None) {
        LastFound = -1;
        FoundFlag = false;
        return result;
    }
    tell(progress, Progress::Kind::Scanning);
    ScanForMatch(caseSensitive);
    result.match = FoundFlag ? LastFound : -1;
    result.readFailed = ReadFailed;
    return result;
}

void NameEngine::WriteReplacement() {
    file_.write(LastFound, ReplaceText.data(), SearchLen);
    unsaved_ = true;
    BytePos = LastFound + SearchLen;
}

// Searches for the text just written, prepared as a search text of its own
// (so trimmed and unquoted), with the search text in use kept aside.
SearchResult NameEngine::VerifyReplacement(bool caseSensitive, const ProgressSink& progress) {
    const std::string kept = SearchText;
    SearchResult verify = FindAndShow(cp1252::toUtf8(ReplaceText), caseSensitive, progress);
    SearchText = kept;
    return verify;
}

// The file a save writes: the opened file as resolved when it was opened,
// the run's save target given ahead, or another file resolved now. Null
// when it cannot be resolved (the refusal is in `result`).
host::WriteTarget* NameEngine::SaveTargetFor(SaveResult& result) {
    if (SaveName == FileName && target_) return target_.get();
    if (saveTarget_ && SaveName == saveTargetName_) return saveTarget_.get();
    otherTarget_ = std::make_unique<host::WriteTarget>();
    if (const auto ec = otherTarget_->resolve(toPath(SaveName))) {
        otherTarget_.reset();
        result.refusal = Refusal::SaveFailed;
        result.error = ec;
        result.reason = host::reasonInWords(ec);
        return nullptr;
    }
    return otherTarget_.get();
}

// What is never replaced: a folder, a FIFO or device, a read-only file (the
// system's answer, or no write bit at all). From here to the rename the
// target is locked against our other runs (held since the opening, or taken
// now). The opened file (under its name, or another name of the same file)
// is replaced as it was opened; a changed one, or another existing file,
// only with consent. `now` gets the target as it is at the start of the
// save, which the last check before the rename holds it to.
bool NameEngine::TargetMayBeReplaced(host::WriteTarget& target, SaveConsent consent,
                                     SaveResult& result, nameeditor::FileStamp& now) {
    const bool heldSinceOpening =
        holdLock_ && target_ &&
        (&target == target_.get() ||
         (target.existed() && target.found().identity == opened_.identity));
    const bool lockNow = !heldSinceOpening && &target != saveTarget_.get();
    std::error_code ec = target.restart(lockNow);
    if (ec == std::errc::device_or_resource_busy) {
        result.refusal = Refusal::Busy;
        result.reason = host::kBusyReason;
        return false;
    }
    if (const auto why = ec ? std::nullopt : target.whyNotReplaceable()) {
        result.reason = *why;
        result.refusal =
            *why == "it is read-only" ? Refusal::TargetReadOnly : Refusal::TargetNotAFile;
        return false;
    }
    const bool present = !ec && target.existed();
    if (!ec && present && !nameeditor::stampOf(target.folder(), target.name(), now)) {
        // There, but it cannot be read to compare it with the file opened.
        result.refusal = Refusal::SaveFailed;
        result.error = std::make_error_code(std::errc::io_error);
        result.reason = "it could not be read to see whether another program changed it";
        return false;
    }
    if (ec) {
        result.refusal = Refusal::SaveFailed;
        result.error = ec;
        result.reason = host::reasonInWords(ec);
        return false;
    }
    const bool opened = &target == target_.get() || (present && now.identity == opened_.identity);
    if (opened && !consent.overwriteChanged && (!present || !(now == opened_))) {
        result.refusal = Refusal::ChangedSinceOpened;
        result.reason = present ? "it was changed by another program since it was opened"
                                : "it was removed by another program since it was opened";
        return false;
    }
    if (!opened && !consent.replaceOther && present) {
        result.refusal = Refusal::TargetExists;
        result.reason = fileNameOnly(SaveName) + " already exists";
        return false;
    }
    if (!present) now = {};
    return true;
}

// The replacements are written out and the copy put in the target's place:
// in the same folder by one rename, into another folder through a part file
// there. The last check before the rename holds the target to `expected`.
void NameEngine::PutCopyInPlace(host::WriteTarget& target, const nameeditor::FileStamp& expected,
                                SaveResult& result) {
    if (!file_.close()) {
        result.refusal = Refusal::SaveFailed;
        result.error = std::make_error_code(std::errc::io_error);
        result.reason = host::reasonInWords(result.error);
        file_.open(temp_.file(), FileSize);
        return;
    }
    const bool opened = &target == target_.get() || expected.identity == opened_.identity;
    const bool present = expected != nameeditor::FileStamp{};
    const auto stillSame = [&] {
        nameeditor::FileStamp again;
        return !present ||
               (nameeditor::stampOf(target.folder(), target.name(), again) && again == expected);
    };
    const bool sameFolder = temp_.folder().identity() == target.folder().identity();
    const host::PutResult put =
        sameFolder ? host::putInPlace(temp_, target, stillSame)
                   : host::copyInto(temp_.file(), static_cast<std::uintmax_t>(FileSize), target,
                                    stillSame);
    if (!sameFolder && put.placed()) temp_.remove();
    if (sameFolder && put.placed()) result.placed = tempIdentity_;
    switch (put.outcome) {
    case host::PutResult::Outcome::Done:
        return;
    case host::PutResult::Outcome::NotFlushed:
        result.refusal = Refusal::SaveNotFlushed;
        result.error = put.error;
        result.reason = host::whyNotPut(put);
        return;
    case host::PutResult::Outcome::Changed:
        result.refusal = opened ? Refusal::ChangedSinceOpened : Refusal::SaveFailed;
        result.reason = opened ? (put.change == host::WriteTarget::Change::Removed
                                      ? "it was removed by another program since it was opened"
                                      : "it was changed by another program since it was opened")
                               : host::whyNotPut(put);
        break;
    case host::PutResult::Outcome::Failed:
        result.refusal = Refusal::SaveFailed;
        result.error = put.error;
        result.reason = host::whyNotPut(put);
        break;
    }
    KeepCopyAfterFailedSave();
}

// A save that did not happen: the target keeps its old bytes and the copy
// keeps the replacements, open again for more.
void NameEngine::KeepCopyAfterFailedSave() {
    if (temp_.reopen()) {
        FileNum = 0;
        return;
    }
    file_.open(temp_.file(), FileSize);
}

SaveResult NameEngine::SaveTempCopy(SaveConsent consent) {
    SaveResult result;
    result.target = SaveName;
    result.temp = tempName();
    std::error_code ec;
    const CopyState state = tempCopyState(ec);
    if (state == CopyState::Unknown) {
        // Nothing is put in place that cannot be checked.
        file_.flush();
        result.refusal = Refusal::SaveFailed;
        result.error = ec;
        result.reason = "its temporary copy could not be checked (" + host::reasonInWords(ec) + ")";
        return result;
    }
    if (state != CopyState::Ours) {
        // The replacements went into a file that is no longer there: nothing
        // can be saved, and the file is closed without touching the other copy.
        file_.close();
        temp_.letGo();
        EndRun();
        tempIdentity_.reset();
        result.refusal = Refusal::TempCopyLost;
        return result;
    }
    host::WriteTarget* target = SaveTargetFor(result);
    nameeditor::FileStamp now;
    if (target && TargetMayBeReplaced(*target, consent, result, now))
        PutCopyInPlace(*target, now, result);
    else
        file_.flush();
    if (result.refusal == Refusal::SaveNotFlushed) EndRun();
    if (result.refusal != Refusal::None) {
        // Nobody waits for a save that did not happen (a window that asks
        // the user holds no lock meanwhile).
        if (!holdLock_ && target_) target_->unlock();
        otherTarget_.reset();
        return result;
    }
    EndRun();
    tempName_.clear();
    tempIdentity_.reset();
    unsaved_ = false;
    FileName = SaveName;
    if (reopenAfterSave_) result.reopened = OpenTempCopy();
    return result;
}

// ---- operations ------------------------------------------------------------

FindResult NameEngine::find(const std::string& fileName, const std::string& text,
                            bool caseSensitive, const ProgressSink& progress) {
    FindResult result;
    if (trimSpaces(fileName).empty()) {
        // A file still open is closed first, so no copy is left behind.
        if (isOpen()) result.closed = close();
        result.refusal = Refusal::NoFileName;
        return result;
    }
    if (!isOpen()) {
        result.opened = open(fileName);
        if (!result.opened->opened()) {
            result.refusal = result.opened->refusal;
            return result;
        }
    }
    result.fileSize = FileSize;
    BytePos = 0;
    result.search = FindAndShow(text, caseSensitive, progress);
    return result;
}

FindResult NameEngine::findNext(const std::string& text, bool caseSensitive,
                                const ProgressSink& progress) {
    FindResult result;
    if (LastFound == -1 || !isOpen()) {
        result.refusal = Refusal::Precondition;
        return result;
    }
    BytePos = LastFound + SearchLen;
    result.fileSize = FileSize;
    result.search = FindAndShow(text, caseSensitive, progress);
    return result;
}

// Replace and Replace All need a file-name box that is not blank, an open
// file and a current match of the search text in use; a match must still fit
// in the file (the last scan may have been for a shorter text than the one
// now current). Refuses with Precondition otherwise.
bool NameEngine::MatchToReplace(const std::string& fileName, ReplaceResult& result) {
    result.refusal = Refusal::Precondition;
    if (trimSpaces(fileName).empty() || !isOpen()) return false;
    result.fileSize = FileSize;
    SearchLen = static_cast<std::int16_t>(SearchText.size());
    if (SearchLen <= 0 || LastFound == -1 || LastFound + SearchLen > FileSize) return false;
    result.refusal = Refusal::None;
    return true;
}

// A write goes only where the bytes at the current match are the search
// text in use (a search for another text, such as the check after a
// Replace, may have left the match on other bytes). Otherwise nothing is
// written: the search text is searched for again from there, and the
// result says NotAMatch with that search.
bool NameEngine::RealMatch(bool caseSensitive, ReplaceResult& result,
                           const ProgressSink& progress) {
    const search::Needle needle(SearchText, caseMode(caseSensitive));
    TempCopySource source(file_);
    search::Searcher searcher(source);
    const search::ScanResult at = searcher.scan(needle, LastFound);
    if (at.found() && at.match == LastFound) return true;
    tell(progress, Progress::Kind::Scanning);
    applyScan(at);
    result.refusal = Refusal::NotAMatch;
    result.verify.length = SearchText.size();
    result.verify.match = FoundFlag ? LastFound : -1;
    result.verify.readFailed = ReadFailed;
    result.readFailed = ReadFailed;
    result.searchText = SearchText;
    return false;
}

ReplaceResult NameEngine::replace(const std::string& fileName, const std::string& replacement,
                                  bool caseSensitive, const ProgressSink& progress) {
    ReplaceResult result;
    if (!MatchToReplace(fileName, result)) return result;
    result.refusal = PrepareReplacement(replacement);
    if (result.refusal != Refusal::None) return result;
    if (!RealMatch(caseSensitive, result, progress)) return result;
    WriteReplacement();
    result.first = LastFound;
    result.count = 1;
    BytePos = LastFound;
    result.searchText = SearchText;
    result.verify = VerifyReplacement(caseSensitive, progress);
    return result;
}

ReplaceResult NameEngine::replaceAll(const std::string& fileName, const std::string& text,
                                     const std::string& replacement, bool caseSensitive,
                                     const ProgressSink& progress) {
    ReplaceResult result;
    if (!MatchToReplace(fileName, result)) return result;
    tell(progress, Progress::Kind::ReplacingAll);
    result.refusal = PrepareReplacement(replacement);
    if (result.refusal != Refusal::None) return result;
    const std::int16_t fitted = SearchLen;
    result.searchReread = true;
    // The search box is read again. A longer string than the one the
    // replacement was fitted to would need more bytes than it has, and an
    // empty one would match forever: neither writes anything.
    result.refusal = PrepareSearchString(text, caseSensitive).refusal;
    if (result.refusal != Refusal::None) return result;
    if (SearchLen > fitted) {
        ReplaceText.clear();
        result.refusal = Refusal::ReplacementTooShort;
        return result;
    }
    if (SearchLen <= 0) {
        result.refusal = Refusal::SearchEmpty;
        return result;
    }
    if (!RealMatch(caseSensitive, result, progress)) return result;
    // Write at the current match, scan on from right after it, until no
    // match is left.
    const search::Needle needle(SearchText, caseMode(caseSensitive));
    TempCopySource source(file_);
    search::Searcher searcher(source);
    const std::string written = ReplaceText.substr(0, SearchText.size());
    result.first = LastFound;
    const auto done =
        search::replaceAll(searcher, needle, written, LastFound, [&progress](std::int64_t at) {
            tell(progress, Progress::Kind::FurtherMatch, at);
        });
    result.count = done.replaced;
    result.writeFailed = done.writeFailed;
    result.readFailed = done.end.readFailed;
    if (done.replaced > 0) unsaved_ = true;
    applyScan(done.end);
    BytePos = 0;
    result.searchText = SearchText;
    result.verify = VerifyReplacement(caseSensitive, progress);
    return result;
}

OpenResult NameEngine::open(const std::string& fileName, NameFrom from) {
    OpenResult result;
    result.file = from == NameFrom::Box ? trimSpaces(fileName) : fileName;
    if (isOpen()) {
        result.refusal = Refusal::AlreadyOpen;
        return result;
    }
    if (result.file.empty()) {
        result.refusal = Refusal::NoFileName;
        return result;
    }
    FileName = result.file;
    std::error_code ec;
    if (!fs::exists(toPath(FileName), ec)) {
        result.refusal = Refusal::FileNotFound;
        return result;
    }
    return OpenTempCopy();
}

SaveResult NameEngine::save(const std::string& target, NameFrom from, SaveConsent consent) {
    const std::string name = from == NameFrom::Box ? trimSpaces(target) : target;
    if (name.empty() || !isOpen()) {
        SaveResult refused;
        refused.refusal = Refusal::Precondition;
        return refused;
    }
    SaveName = name;
    return SaveTempCopy(consent);
}

CloseResult NameEngine::close() {
    CloseResult result;
    if (!isOpen()) return result;
    result.closed = true;
    result.temp = tempName();
    result.error = EndRun();
    tempIdentity_.reset();
    tempName_.clear();
    unsaved_ = false;
    return result;
}

} // namespace seedwright
