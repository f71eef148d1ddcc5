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

} // namespace

NameEngine::~NameEngine() {
    // An engine dropped with a file open leaves no temporary copy behind.
    if (isOpen()) {
        file_.close();
        // The copy's name carries this process's id: only a file known to
        // be another one under it is left alone.
        std::error_code ec;
        const CopyState state = tempCopyState(ec);
        if (state == CopyState::Ours || state == CopyState::Unknown)
            fs::remove(toPath(tempName()), ec);
    }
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
    std::error_code ec;
    const fs::path path = toPath(FileName);
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        result.refusal = Refusal::CouldNotOpen;
        return result;
    }
    result.size = size;
    if (size < 2 || size > static_cast<std::uintmax_t>(sizeLimit_)) {
        FileSize = static_cast<std::int64_t>(
            std::min<std::uintmax_t>(size, static_cast<std::uintmax_t>(sizeLimit_)));
        result.refusal = Refusal::FileSize;
        return result;
    }
    FileSize = static_cast<std::int64_t>(size);
    tempIdentity_.reset();
    tempName_.clear();
    // The copy is the engine's own new file: a file of any other name (an
    // earlier run's copy, a user's file) is never taken over or deleted.
    const nameeditor::TempCopy copy = nameeditor::makeTempCopy(FileName, size);
    result.temp = copy.name;
    if (!copy.made()) {
        result.refusal = Refusal::TempCopyFailed;
        result.error = copy.error;
        return result;
    }
    LastFound = -1;
    const fs::path temp = toPath(copy.name);
    if (!file_.open(temp, FileSize)) {
        FileNum = 0;
        fs::remove(temp, ec);
        result.refusal = Refusal::CouldNotOpen;
        return result;
    }
    tempIdentity_ = host::fileIdentity(temp);
    if (!tempIdentity_) {
        // A copy that cannot be told from another file later is not used.
        file_.close();
        fs::remove(temp, ec);
        result.refusal = Refusal::CouldNotOpen;
        return result;
    }
    FileNum = 1;
    tempName_ = copy.name;
    opened_ = copy.stamp;
    unsaved_ = false;
    return result;
}

NameEngine::CopyState NameEngine::tempCopyState(std::error_code& error) const {
    error.clear();
    if (tempName_.empty()) return CopyState::Gone;
    const fs::path temp = toPath(tempName_);
    if (const auto now = host::fileIdentity(temp))
        return tempIdentity_ && *now == *tempIdentity_ ? CopyState::Ours : CopyState::Other;
    const fs::file_status status = fs::symlink_status(temp, error);
    if (status.type() == fs::file_type::not_found) {
        error.clear();
        return CopyState::Gone;
    }
    if (!error) error = std::make_error_code(std::errc::io_error);
    return CopyState::Unknown;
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

SaveResult NameEngine::SaveTempCopy(SaveConsent consent) {
    SaveResult result;
    result.target = SaveName;
    result.temp = tempName();
    const fs::path temp = toPath(tempName());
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
        FileNum = 0;
        tempIdentity_.reset();
        result.refusal = Refusal::TempCopyLost;
        return result;
    }
    const fs::path target = toPath(SaveName);
    // What is never replaced: a folder, a FIFO or device, a read-only file
    // (the system's answer). The replacements stay in the temporary copy.
    if (const auto why = host::whyNotReplaceable(target)) {
        file_.flush();
        result.reason = *why;
        result.refusal =
            *why == "it is read-only" ? Refusal::TargetReadOnly : Refusal::TargetNotAFile;
        return result;
    }
    // The opened file (under its name, or another name of the same file)
    // is replaced as it was opened; a changed one, or another existing
    // file, only with consent.
    const fs::file_status targetStatus = fs::status(target, ec);
    const bool present = targetStatus.type() != fs::file_type::not_found;
    if (ec && present) {
        file_.flush();
        result.refusal = Refusal::SaveFailed;
        result.error = ec;
        result.reason = host::reasonInWords(ec);
        return result;
    }
    nameeditor::FileStamp now;
    if (present && !nameeditor::stampOf(target, now)) {
        // There, but it cannot be read to compare it with the file opened.
        file_.flush();
        result.refusal = Refusal::SaveFailed;
        result.error = std::make_error_code(std::errc::io_error);
        result.reason = "it could not be read to see whether another program changed it";
        return result;
    }
    const bool opened = SaveName == FileName || (present && now.identity == opened_.identity);
    if (opened && !consent.overwriteChanged && (!present || !(now == opened_))) {
        file_.flush();
        result.refusal = Refusal::ChangedSinceOpened;
        result.reason = present ? "it was changed by another program since it was opened"
                                : "it was removed by another program since it was opened";
        return result;
    }
    if (!opened && !consent.replaceOther && present) {
        file_.flush();
        result.refusal = Refusal::TargetExists;
        result.reason = fileNameOnly(SaveName) + " already exists";
        return result;
    }
    const bool written = file_.close();
    if (written) ec = host::putInPlace(temp, target, present);
    if (!written || ec) {
        // The target keeps its old bytes and the copy keeps the replacements.
        result.refusal = Refusal::SaveFailed;
        result.error = written ? ec : std::make_error_code(std::errc::io_error);
        result.reason = host::reasonInWords(result.error);
        if (!file_.open(temp, FileSize)) FileNum = 0;
        return result;
    }
    FileNum = 0;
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
    file_.close();
    // Only the engine's own copy is deleted; a file known to have taken its
    // name since (the name carries this process's id) is someone else's and
    // stays.
    std::error_code ec;
    const CopyState state = tempCopyState(ec);
    ec.clear();
    if (state == CopyState::Ours || state == CopyState::Unknown) fs::remove(toPath(tempName()), ec);
    tempIdentity_.reset();
    tempName_.clear();
    result.error = ec;
    FileNum = 0;
    unsaved_ = false;
    return result;
}

} // namespace seedwright
