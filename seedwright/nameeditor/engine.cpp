#include "nameeditor/engine.h"

#include "host/cp1252.h"
#include "host/host.h"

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

using Icon = NameEngineDialogs::Icon;
using Colour = NameEngineDisplay::Colour;
using Field = NameEngineDisplay::Field;

constexpr std::string_view kErrorTitle = "! ERROR !";
constexpr std::string_view kReplaceErrorTitle = "! STRING REPLACEMENT ERROR !";
constexpr std::string_view kCR = "\r";
constexpr int kLeftMargin = 100;
constexpr int kResultTop = 1700;
constexpr int kResultRow = 2000;
constexpr std::int64_t kFollowingWindow = 512;

class NoDialogs : public NameEngineDialogs {
  public:
    void message(const std::string&, const std::string&, Icon) override {}
    void beep() override {}
    std::optional<std::string> chooseOpenFile(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }
};

class NoDisplay : public NameEngineDisplay {
  public:
    void clear() override {}
    void setLeft(int twips) override { left_ = twips; }
    void setTop(int) override {}
    int left() const override { return left_; }
    void setColour(Colour) override {}
    void print(std::string_view, bool) override {}
    void setCaption(const std::string&) override {}
    void setStatus(const std::string&) override {}
    void focus(Field) override {}
    void fieldsChanged() override {}

  private:
    int left_ = 0;
};

NoDialogs noDialogs;
NoDisplay noDisplay;

std::string trimSpaces(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

fs::path toPath(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string inQuotes(const std::string& s) {
    return "\"" + s + "\"";
}

// The found counter as a number; text that is not a plain decimal integer counts as 0.
std::int32_t parseCount(const std::string& text) {
    const std::string t = trimSpaces(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return 0;
    std::int64_t value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        value = value * 10 + (t[i] - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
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

// Keeps the window's copies of the fields up to date whichever way an
// operation ends.
class FieldsChanged {
  public:
    explicit FieldsChanged(NameEngineDisplay* display) : display_(display) {}
    ~FieldsChanged() { display_->fieldsChanged(); }
    FieldsChanged(const FieldsChanged&) = delete;
    FieldsChanged& operator=(const FieldsChanged&) = delete;

  private:
    NameEngineDisplay* display_;
};

} // namespace

NameEngine::NameEngine(NameEngineDialogs* dialogs, NameEngineDisplay* display)
    : dialogs_(dialogs ? dialogs : &noDialogs), display_(display ? display : &noDisplay) {}

NameEngine::~NameEngine() {
    // An engine dropped with a file open leaves no temporary copy behind.
    if (isOpen()) {
        file_.close();
        std::error_code ec;
        fs::remove(toPath(tempName()), ec);
    }
}

void NameEngine::setDialogs(NameEngineDialogs* dialogs) {
    dialogs_ = dialogs ? dialogs : &noDialogs;
}
void NameEngine::setDisplay(NameEngineDisplay* display) {
    display_ = display ? display : &noDisplay;
}

void NameEngine::alert(const std::string& text, std::string_view title, Icon icon) {
    dialogs_->beep();
    dialogs_->message(text, std::string(title), icon);
}

// ---- drawing ---------------------------------------------------------------

void NameEngine::newResult() {
    display_->clear();
    display_->setLeft(kLeftMargin);
    display_->setTop(kResultTop);
    display_->setColour(Colour::Green);
}

void NameEngine::fileSizeLine() {
    display_->print("FILE SIZE : " + std::to_string(FileSize) + " bytes\r\n", true);
}

void NameEngine::drawBytes(std::int64_t offset, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        const int b = file_.byteAt(offset + i);
        if (b < 0) return;
        if (display_->left() < kLeftMargin) display_->setLeft(kLeftMargin);
        const char c = static_cast<char>(b);
        display_->print(std::string_view(&c, 1), false);
    }
}

void NameEngine::ShowMatch() {
    const std::int64_t length = SearchLen;
    display_->setLeft(kLeftMargin);
    display_->setColour(Colour::Black);
    display_->print("Byte :" + std::to_string(LastFound) + "\r\n", true);
    display_->setColour(Colour::DarkRed);
    display_->setLeft(kLeftMargin);
    drawBytes(LastFound, length);
    display_->setColour(Colour::DarkBlue);
    const std::int64_t after = static_cast<std::int64_t>(FileSize) - (LastFound + length);
    std::int64_t shown = 0;
    if (after - 1 > kFollowingWindow - length)
        shown = kFollowingWindow - length;
    else if (after - 1 > length)
        shown = after - 1 - length;
    if (shown > 0) drawBytes(LastFound + length, shown);
}

void NameEngine::ShowEof() {
    display_->print("\n", true);
    display_->setLeft(kLeftMargin);
    display_->print("[EOF]", true);
}

// ---- steps -----------------------------------------------------------------

void NameEngine::OpenTempCopy() {
    std::error_code ec;
    const fs::path path = toPath(FileName);
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return;
    if (size < 2 || size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) {
        FileSize = static_cast<std::int32_t>(
            std::min<std::uintmax_t>(size, std::numeric_limits<std::int32_t>::max()));
        alert("File size is " + std::to_string(size) + " byte !" + std::string(kCR) +
                  std::string(kCR) + "File can not open for string searching !",
              kTitle, Icon::Warning);
        display_->focus(Field::Text1);
        return;
    }
    FileSize = static_cast<std::int32_t>(size);
    const fs::path temp = toPath(tempName());
    // A copy left from an earlier run is made anew, also when it was left
    // read-only (Windows refuses to delete a read-only file).
    tempIdentity_.reset();
    fs::permissions(temp, fs::perms::owner_write, fs::perm_options::add, ec);
    ec.clear();
    fs::remove(temp, ec);
    ec.clear();
    fs::copy_file(path, temp, fs::copy_options::overwrite_existing, ec);
    // The copy is the engine's own file: it takes the bytes of a read-only
    // file, not its read-only mode, so the file can still be searched.
    if (!ec)
        fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                        ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        alert("Temporary file creation failed !\r\rError No: " + std::to_string(ec.value()),
              kErrorTitle, Icon::Warning);
        display_->focus(Field::Text1);
        return;
    }
    LastFound = -1;
    if (!file_.open(temp, FileSize)) {
        FileNum = 0;
        fs::remove(temp, ec);
        return;
    }
    FileNum = 1;
    tempIdentity_ = host::fileIdentity(temp);
    newResult();
}

bool NameEngine::tempCopyIsOurs() const {
    const auto now = host::fileIdentity(toPath(tempName()));
    return now && tempIdentity_ && *now == *tempIdentity_;
}

// The temporary copy was removed or replaced since this engine made it: the
// replacements went into a file that is no longer there, so nothing can be
// saved and the file is closed (without touching the other copy).
void NameEngine::refuseSaveOfLostCopy() {
    file_.close();
    FileNum = 0;
    tempIdentity_.reset();
    alert("The file " + inQuotes(SaveName) + " has not been saved !\r\rIts temporary copy " +
              inQuotes(tempName()) +
              " was removed or replaced by another program since it was opened; the file is "
              "unchanged.\r\rOpen the file again and repeat the changes.",
          kErrorTitle, Icon::Warning);
}

bool NameEngine::PrepareSearchString() {
    search::PreparedSearch prepared = search::prepareSearch(Text2, caseMode(Check1));
    if (prepared.problem == search::SearchProblem::NotInCodePage) {
        alert("The search string holds a character that is not in the Windows-1252 code page !\r\r"
              "Nothing has been searched.",
              kTitle, Icon::Warning);
        return false;
    }
    if (prepared.problem == search::SearchProblem::TooLong) {
        alert("The search string is longer than " + std::to_string(kMaxSearchLen) +
                  " characters !\r\rNothing has been searched.",
              kTitle, Icon::Warning);
        return false;
    }
    SearchText = std::move(prepared.bytes);
    SearchLen = static_cast<std::int16_t>(SearchText.size());
    return true;
}

void NameEngine::refuseShortReplacement() {
    dialogs_->beep();
    txtError = "Err";
    dialogs_->message(
        "Lenght of the new string can not be less than lenght of current string !\r\rTry again ...",
        std::string(kReplaceErrorTitle), Icon::Warning);
    ReplaceText.clear();
}

bool NameEngine::PrepareReplacement() {
    const auto wanted = static_cast<std::size_t>(std::max<std::int16_t>(SearchLen, 0));
    search::PreparedReplacement prepared = search::prepareReplacement(txtReplace, wanted);
    switch (prepared.status) {
    case search::ReplacementStatus::Ready:
        ReplaceText = std::move(prepared.bytes);
        return true;
    case search::ReplacementStatus::NotInCodePage:
        txtError = "Err";
        ReplaceText.clear();
        alert("The new string holds a character that is not in the Windows-1252 code page !\r\r"
              "Nothing has been replaced.",
              kReplaceErrorTitle, Icon::Warning);
        return false;
    case search::ReplacementStatus::TooShort:
        refuseShortReplacement();
        return false;
    case search::ReplacementStatus::Empty:
        break;
    }
    ReplaceText.clear();
    return false;
}

// One forward pass from BytePos (the search core follows the byte-by-byte
// rules: a failed attempt resumes after the byte that differed).
void NameEngine::ScanForMatch() {
    const search::Needle needle(SearchText, caseMode(Check1));
    TempCopySource source(file_);
    search::Searcher searcher(source);
    applyScan(searcher.scan(needle, BytePos));
}

void NameEngine::applyScan(const search::ScanResult& result) {
    FoundFlag = result.found();
    LastFound = static_cast<std::int32_t>(result.match);
    BytePos = static_cast<std::int32_t>(result.next);
}

void NameEngine::FindAndShow() {
    if (!PrepareSearchString()) {
        LastFound = -1;
        FoundFlag = false;
        return;
    }
    display_->setCaption("Scanning file... Please wait...");
    display_->setTop(kResultRow);
    ScanForMatch();
    FoundCount = parseCount(txtXX);
    if (FoundFlag) {
        ShowMatch();
        const std::int64_t next = std::int64_t{FoundCount} + 1;
        txtXX = std::to_string(next);
        FoundCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(next, std::numeric_limits<std::int32_t>::max()));
        display_->setStatus("F6= Find Next,  F7= Replace,  F10= HELP");
    } else {
        ShowEof();
    }
    display_->setCaption(std::string(kTitle));
}

void NameEngine::WriteReplacement() {
    file_.write(LastFound, ReplaceText.data(), SearchLen);
    BytePos = LastFound + SearchLen;
}

// Searches for the text just written: the replacement goes through the
// search box and back, so Text2 ends with the prepared old search string.
void NameEngine::VerifyReplacement() {
    const std::string kept = SearchText;
    Text2 = cp1252::toUtf8(ReplaceText);
    FindAndShow();
    SearchText = kept;
    Text2 = cp1252::toUtf8(SearchText);
}

void NameEngine::SaveTempCopy() {
    display_->setStatus("Vostrel Name Editor [ F10= HELP ]");
    std::error_code ec;
    const fs::path temp = toPath(tempName());
    if (!tempCopyIsOurs()) {
        refuseSaveOfLostCopy();
        return;
    }
    // A read-only target is not replaced (a rename would replace it on
    // POSIX systems); the replacements stay in the temporary copy.
    if (const auto target = fs::status(toPath(SaveName), ec);
        !ec && fs::exists(target) &&
        (target.permissions() & fs::perms::owner_write) == fs::perms::none) {
        file_.flush();
        alert("The file " + inQuotes(SaveName) +
                  " has not been saved !\r\rIt is unchanged; the replacements are kept in " +
                  inQuotes(tempName()) + ".\r\rError No: " + std::to_string(EACCES),
              kErrorTitle, Icon::Warning);
        return;
    }
    ec.clear();
    const bool written = file_.close();
    if (written) ec = host::replaceFile(temp, toPath(SaveName));
    if (!written || ec) {
        // The target keeps its old bytes and the copy keeps the replacements.
        const int code = written ? ec.value() : EIO;
        alert("The file " + inQuotes(SaveName) +
                  " has not been saved !\r\rIt is unchanged; the replacements are kept in " +
                  inQuotes(tempName()) + ".\r\rError No: " + std::to_string(code),
              kErrorTitle, Icon::Warning);
        if (!file_.open(temp, FileSize)) FileNum = 0;
        return;
    }
    FileNum = 0;
    display_->setStatus("File has been saved as " + SaveName);
    FileName = SaveName;
    OpenTempCopy();
    Text1 = FileName;
    display_->focus(Field::Text1);
}

void NameEngine::refuseOpenWhileOpen() {
    alert("Close current file before open a file!", kTitle, Icon::Warning);
}

// ---- operations ------------------------------------------------------------

void NameEngine::cmdFind1() {
    FieldsChanged notify(display_);
    if (trimSpaces(Text1).empty()) {
        // A file still open is closed first, so no copy is left behind.
        if (isOpen()) CloseFile();
        dialogs_->beep();
        dialogs_->message("Enter name of the file to be searched...", std::string(kTitle),
                          Icon::None);
        display_->focus(Field::Text1);
        return;
    }
    if (!isOpen()) {
        FileName = trimSpaces(Text1);
        std::error_code ec;
        if (!fs::exists(toPath(FileName), ec)) {
            alert("File not found !", kTitle, Icon::Warning);
            display_->focus(Field::Text1);
            return;
        }
        OpenTempCopy();
        if (!isOpen()) {
            alert("File could not open !", kTitle, Icon::Warning);
            display_->focus(Field::Text1);
            return;
        }
    }
    newResult();
    BytePos = 0;
    FindAndShow();
}

void NameEngine::FindNext() {
    FieldsChanged notify(display_);
    if (LastFound == -1 || !isOpen()) {
        dialogs_->beep();
        return;
    }
    BytePos = LastFound + SearchLen;
    newResult();
    fileSizeLine();
    FindAndShow();
}

void NameEngine::Replace() {
    FieldsChanged notify(display_);
    if (!trimSpaces(Text1).empty() && isOpen()) {
        SearchLen = static_cast<std::int16_t>(SearchText.size());
        // A match must still fit in the file (the last scan may have been
        // for a shorter text than the one now current).
        if (SearchLen > 0 && LastFound != -1 &&
            static_cast<std::int64_t>(LastFound) + SearchLen <= FileSize && PrepareReplacement()) {
            WriteReplacement();
            newResult();
            fileSizeLine();
            BytePos = LastFound;
            VerifyReplacement();
        }
    }
    dialogs_->beep();
}

void NameEngine::ReplaceAll1() {
    FieldsChanged notify(display_);
    if (trimSpaces(Text1).empty() || !isOpen()) {
        dialogs_->beep();
        return;
    }
    SearchLen = static_cast<std::int16_t>(SearchText.size());
    if (SearchLen <= 0 || LastFound == -1 ||
        static_cast<std::int64_t>(LastFound) + SearchLen > FileSize) {
        dialogs_->beep();
        return;
    }
    display_->setCaption("REPLACE ALL");
    if (PrepareReplacement()) {
        newResult();
        const std::int16_t fitted = SearchLen;
        // The search box is read again. A longer string than the one the
        // replacement was fitted to would need more bytes than it has, and
        // an empty one would match forever: neither writes anything.
        if (PrepareSearchString()) {
            if (SearchLen > fitted) {
                refuseShortReplacement();
            } else if (SearchLen > 0) {
                // Write at the current match, scan on from right after it,
                // until no match is left.
                const search::Needle needle(SearchText, caseMode(Check1));
                TempCopySource source(file_);
                search::Searcher searcher(source);
                const std::string replacement = ReplaceText.substr(0, SearchText.size());
                const auto done = search::replaceAll(
                    searcher, needle, replacement, LastFound, [this](std::int64_t at) {
                        display_->setCaption("Byte Counter = " + std::to_string(at));
                    });
                applyScan(done.end);
                BytePos = 0;
                fileSizeLine();
                VerifyReplacement();
            }
        }
    }
    display_->setCaption(std::string(kTitle));
    dialogs_->beep();
}

void NameEngine::Save1() {
    FieldsChanged notify(display_);
    if (trimSpaces(Text1).empty() || !isOpen()) {
        dialogs_->beep();
        return;
    }
    SaveName = trimSpaces(Text1);
    SaveTempCopy();
}

void NameEngine::SaveAs() {
    FieldsChanged notify(display_);
    if (!isOpen()) {
        dialogs_->beep();
        return;
    }
    const auto chosen = dialogs_->chooseSaveFile("SAVE FILE", std::string(kFileFilter), FileName);
    if (!chosen || chosen->empty()) return;
    SaveName = *chosen;
    SaveTempCopy();
    display_->focus(Field::Text1);
}

void NameEngine::OpenByDialog() {
    FieldsChanged notify(display_);
    if (isOpen()) {
        refuseOpenWhileOpen();
        return;
    }
    const auto chosen = dialogs_->chooseOpenFile("OPEN FILE", std::string(kFileFilter));
    FileName = chosen.value_or(std::string());
    if (!FileName.empty()) OpenTempCopy();
    Text1 = FileName;
}

void NameEngine::OpenByName() {
    FieldsChanged notify(display_);
    if (isOpen()) {
        refuseOpenWhileOpen();
        return;
    }
    FileName = trimSpaces(Text1);
    if (FileName.empty()) {
        dialogs_->beep();
        return;
    }
    std::error_code ec;
    if (!fs::exists(toPath(FileName), ec)) {
        alert("File not found !", kTitle, Icon::Warning);
        return;
    }
    OpenTempCopy();
    if (isOpen()) display_->focus(Field::Text2);
}

void NameEngine::CloseFile() {
    FieldsChanged notify(display_);
    if (!isOpen()) return;
    file_.close();
    std::error_code ec;
    const fs::path temp = toPath(tempName());
    // Another editor's working copy (a file made since under the same name)
    // is left alone; the engine's own copy, or anything else in its place,
    // is deleted.
    const bool othersCopy = !tempCopyIsOurs() && fs::is_regular_file(temp, ec);
    ec.clear();
    if (!othersCopy && fs::exists(temp, ec) && !ec) fs::remove(temp, ec);
    tempIdentity_.reset();
    if (ec) {
        alert("Temporay file " + inQuotes(tempName()) +
                  " could not be deleted!\r\rError No: " + std::to_string(ec.value()),
              kErrorTitle, Icon::Warning);
    }
    FileNum = 0;
    Text1.clear();
    display_->focus(Field::Text1);
}

void NameEngine::Close() {
    if (!isOpen()) {
        dialogs_->beep();
        return;
    }
    CloseFile();
}

} // namespace seedwright
