#include "nameeditor/presenter.h"

#include "host/cp1252.h"
#include "host/host.h"

#include <cstdint>
#include <limits>

namespace seedwright {

namespace {

using Icon = EditorView::Icon;
using Colour = EditorView::Colour;
using Field = EditorView::Field;
using Choice = EditorView::Choice;
using Answer = EditorView::Answer;

constexpr std::string_view kErrorTitle = "! ERROR !";
constexpr std::string_view kReplaceErrorTitle = "! STRING REPLACEMENT ERROR !";
constexpr int kLeftMargin = 100;
constexpr int kResultTop = 1700;
constexpr int kResultRow = 2000;
constexpr std::int64_t kFollowingWindow = 512;

std::string inQuotes(const std::string& s) {
    return "\"" + s + "\"";
}

// Strips spaces alone; tabs and line ends stay. A text of nothing but spaces comes back empty, and
// since the first search then succeeded, the second one must find something too.
std::string trimSpaces(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

// A reason in words as a sentence of its own: "It is read-only."
std::string sentence(std::string words) {
    // Only an ASCII lower-case letter is raised, so a reason that starts with a digit, a quote or
    // a multi-byte UTF-8 character keeps its first byte as it is.
    if (!words.empty() && words[0] >= 'a' && words[0] <= 'z')
        words[0] = static_cast<char>(words[0] - 'a' + 'A');
    return words + ".";
}

// Promises that the copy still holds the replacements, so it must not be used for a refusal where
// that copy is gone; showSaving words Refusal::TempCopyLost separately for this reason.
std::string notSavedText(const SaveResult& result) {
    return "The file " + inQuotes(result.target) + " has not been saved !\r\r" +
           sentence(result.reason) + "\r\rIt is unchanged; the replacements are kept in " +
           inQuotes(result.temp) + ".";
}

// Another run of the map tool holds the file (the engine waited for it).
std::string busyText(const std::string& file) {
    return "The file " + inQuotes(file) +
           " is being written by another run of the map tool.\r\rTry again once it is done.";
}

} // namespace

// Names the file by the last part of its path, while the other questions print the name in full.
// The round trip through a path object lets the host's rules decide what separates folders.
std::string EditorPresenter::replaceQuestion(const std::string& target) {
    return host::utf8FromPath(host::pathFromUtf8(target).filename()) +
           " already exists. Replace it?";
}

std::string EditorPresenter::changedQuestion(const std::string& target) {
    return inQuotes(target) +
           " has been changed by another program since it was opened.\r\rReplace it with the "
           "replacements made here? No keeps the file as the other program left it.";
}

std::string EditorPresenter::unsavedQuestion(const std::string& file) {
    return "The replacements in " + inQuotes(file) +
           " have not been saved.\r\rSave them before the file is closed?";
}

// Works on the text of the counter box, so whatever stands there is read afresh for each match. "
// 41 " gives "42", "-1" gives "0", and an empty box, a lone sign or "12a" gives "1".
std::string EditorPresenter::nextCount(std::string_view counter) {
    const std::string t = trimSpaces(counter);
    std::size_t i = 0;
    bool negative = false;
    // Takes at most one sign; a second one is then met by the digit loop and makes the text count
    // as 0.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::int64_t value = 0;
    bool number = i < t.size();
    for (; number && i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') {
            number = false;
            break;
        }
        value = value * 10 + (t[i] - '0');
        // Tested after every digit, which ends the loop long before the 64-bit value could
        // overflow. "2147483647" is still accepted and gives "2147483648", while "2147483648" is
        // rejected and gives "1".
        if (value > std::numeric_limits<std::int32_t>::max()) number = false;
    }
    if (!number) value = 0;
    return std::to_string((negative ? -value : value) + 1);
}

// The returned sink holds a pointer to this presenter, so it must not outlive it. The captions it
// sets are temporary: showSearch puts the title back once a scan's result is shown, and
// showReplaceAll does so on its way out.
ProgressSink EditorPresenter::captions() {
    return [this](const Progress& p) {
        switch (p.kind) {
        case Progress::Kind::Scanning:
            view_.setCaption("Scanning file... Please wait...");
            break;
        case Progress::Kind::ReplacingAll:
            view_.setCaption("REPLACE ALL");
            break;
        case Progress::Kind::FurtherMatch:
            view_.setCaption("Byte Counter = " + std::to_string(p.offset));
            break;
        }
    };
}

void EditorPresenter::alert(const std::string& text, std::string_view title) {
    view_.beep();
    view_.message(text, std::string(title), Icon::Warning);
}

// ---- drawing ---------------------------------------------------------------

void EditorPresenter::newResult() {
    // Wipes the area and sets the start position and the green in which the file size line is
    // printed. It has to come before any other drawing for a result, or that drawing would be
    // erased.
    view_.clear();
    view_.setLeft(kLeftMargin);
    view_.setTop(kResultTop);
    view_.setColour(Colour::Green);
}

void EditorPresenter::fileSizeLine(std::int64_t fileSize) {
    // The line break in the text and the one from endLine add up to an empty line below the size.
    view_.print("FILE SIZE : " + std::to_string(fileSize) + " bytes\r\n", true);
}

void EditorPresenter::drawBytes(std::int64_t offset, std::int64_t count) {
    for (const char c : engine_.read(offset, count)) {
        // Printed byte by byte because a carriage return or line feed among the file's bytes sends
        // the position back to left 0. Checking before each byte brings the new line in to the
        // margin again.
        if (view_.left() < kLeftMargin) view_.setLeft(kLeftMargin);
        view_.print(std::string_view(&c, 1), false);
    }
}

// "Byte :" and the offset in black, the matched bytes in dark red and the
// bytes after them in dark blue: 512 - L of them, fewer near the end of the
// file (the last L + 1 bytes of the file are never drawn).
void EditorPresenter::showMatch(const SearchResult& search, std::int64_t fileSize) {
    const auto length = static_cast<std::int64_t>(search.length);
    view_.setLeft(kLeftMargin);
    view_.setColour(Colour::Black);
    view_.print("Byte :" + std::to_string(search.match) + "\r\n", true);
    view_.setColour(Colour::DarkRed);
    view_.setLeft(kLeftMargin);
    drawBytes(search.match, length);
    view_.setColour(Colour::DarkBlue);
    // With a 4-byte match at 100 in a file of 1000 bytes, 896 bytes follow; 895 exceeds 508, so
    // 508 are drawn. In a file of 300 bytes 196 follow, the second test applies and 191 are drawn.
    // With 5 or fewer bytes following, neither test holds and none are drawn.
    const std::int64_t after = fileSize - (search.match + length);
    std::int64_t shown = 0;
    if (after - 1 > kFollowingWindow - length)
        shown = kFollowingWindow - length;
    else if (after - 1 > length)
        shown = after - 1 - length;
    // For a match longer than 512 bytes the window minus the length is negative, and this test
    // keeps such a count from reaching the engine's read.
    if (shown > 0) drawBytes(search.match + length, shown);
}

void EditorPresenter::showEof() {
    view_.print("\n", true);
    view_.setLeft(kLeftMargin);
    view_.print("[EOF]", true);
}

// ---- results -----------------------------------------------------------------

void EditorPresenter::showSearch(const SearchResult& search, std::int64_t fileSize) {
    // The two refusals handled here mean that no scan ran, so they return before the counter,
    // status line and caption are touched.
    switch (search.refusal) {
    case Refusal::SearchNotInCodePage:
        alert("The search string holds a character that is not in the Windows-1252 code page !\r\r"
              "Nothing has been searched.",
              kTitle);
        return;
    case Refusal::SearchTooLong:
        alert("The search string is longer than " + std::to_string(NameEngine::kMaxSearchLen) +
                  " characters !\r\rNothing has been searched.",
              kTitle);
        return;
    default:
        break;
    }
    view_.setTop(kResultRow);
    if (search.found()) {
        showMatch(search, fileSize);
        // The new count is derived from the box and written back to it, so the box is the sole
        // store of the number. Text typed into it changes what the next match shows.
        view_.setFoundCounter(nextCount(view_.foundCounter()));
        view_.setStatus("F6= Find Next,  F7= Replace,  F10= HELP");
    } else {
        showEof();
    }
    view_.setCaption(std::string(kTitle));
}

// The search for the text just written; the search box then holds the
// search text in use before it, as prepared.
void EditorPresenter::showVerification(const ReplaceResult& result) {
    fileSizeLine(result.fileSize);
    showSearch(result.verify, result.fileSize);
    // Set last, after the result is drawn. The engine hands the text over as Windows-1252 bytes
    // and the box takes UTF-8, so writing the bytes unconverted would garble characters beyond
    // ASCII.
    view_.setSearchBox(cp1252::toUtf8(result.searchText));
}

// Making and opening the temporary copy.
void EditorPresenter::showOpening(const OpenResult& result) {
    switch (result.refusal) {
    case Refusal::None:
        newResult();
        return;
    case Refusal::FileSize:
        alert("File size is " + std::to_string(result.size) +
                  " byte !\r\rFile can not open for string searching !",
              kTitle);
        view_.focus(Field::Text1);
        return;
    case Refusal::TempCopyFailed:
        alert("Temporary file creation failed !\r\rThe copy of " + inQuotes(result.file) +
                  " could not be made: " + host::reasonInWords(result.error) + ".",
              kErrorTitle);
        view_.focus(Field::Text1);
        return;
    case Refusal::Busy:
        alert(busyText(result.file), kTitle);
        view_.focus(Field::Text1);
        return;
    default:
        return; // a file that cannot be sized or opened: no message of its own
    }
}

void EditorPresenter::showFind(const FindResult& result) {
    // Find with a blank name may have closed a file first. Its outcome is shown before the
    // refusal, so a failed deletion of the copy is reported ahead of the prompt for a name.
    if (result.closed) showClose(*result.closed);
    if (result.refusal == Refusal::Precondition) {
        view_.beep();
        return;
    }
    if (result.refusal == Refusal::NoFileName) {
        view_.beep();
        view_.message("Enter name of the file to be searched...", std::string(kTitle), Icon::None);
        view_.focus(Field::Text1);
        return;
    }
    // Empty when the file was already open; the code then goes straight to the scan result. A
    // missing file is caught here because showOpening has no message for it.
    if (result.opened) {
        if (result.opened->refusal == Refusal::FileNotFound) {
            alert("File not found !", kTitle);
            view_.focus(Field::Text1);
            return;
        }
        showOpening(*result.opened);
        if (!result.opened->opened()) {
            alert("File could not open !", kTitle);
            view_.focus(Field::Text1);
            return;
        }
    }
    newResult();
    showSearch(result.search, result.fileSize);
}

void EditorPresenter::refuseShortReplacement() {
    view_.beep();
    view_.setErrorMarker("Err");
    view_.message(
        "Lenght of the new string can not be less than lenght of current string !\r\rTry again ...",
        std::string(kReplaceErrorTitle), Icon::Warning);
}

void EditorPresenter::refuseReplacementOutsideCodePage() {
    view_.setErrorMarker("Err");
    alert("The new string holds a character that is not in the Windows-1252 code page !\r\r"
          "Nothing has been replaced.",
          kReplaceErrorTitle);
}

// Every outcome ends in the closing beep, so a refused replacement beeps once with its message and
// once more here. Refusals without a case of their own, such as a blank replacement, leave the
// drawing as it was and just beep.
void EditorPresenter::showReplace(const ReplaceResult& result) {
    switch (result.refusal) {
    case Refusal::ReplacementTooShort:
        refuseShortReplacement();
        break;
    case Refusal::ReplacementNotInCodePage:
        refuseReplacementOutsideCodePage();
        break;
    case Refusal::None:
        newResult();
        showVerification(result);
        break;
    case Refusal::NotAMatch: // nothing written: the search text searched for again
        newResult();
        fileSizeLine(result.fileSize);
        // Unlike a successful replacement, this does not go through showVerification, so the
        // search box keeps its text.
        showSearch(result.verify, result.fileSize);
        break;
    default:
        break;
    }
    view_.beep();
}

void EditorPresenter::showReplaceAll(const ReplaceResult& result) {
    if (result.refusal == Refusal::Precondition) {
        view_.beep();
        return;
    }
    // The flag tells at which stage a refusal arose. Before the second reading of the search box
    // the old result stays on screen; after it the area is cleared first. ReplacementTooShort can
    // arise at either stage, which is why both branches handle it.
    if (!result.searchReread) {
        // The replacement itself was refused (or blank).
        if (result.refusal == Refusal::ReplacementTooShort) refuseShortReplacement();
        if (result.refusal == Refusal::ReplacementNotInCodePage) refuseReplacementOutsideCodePage();
    } else {
        newResult();
        switch (result.refusal) {
        case Refusal::None:
            showVerification(result);
            break;
        case Refusal::ReplacementTooShort: // the search box now holds a longer text
            refuseShortReplacement();
            break;
        case Refusal::NotAMatch: // nothing written: the search text searched for again
            fileSizeLine(result.fileSize);
            showSearch(result.verify, result.fileSize);
            break;
        case Refusal::SearchNotInCodePage:
        case Refusal::SearchTooLong:
            // Wraps the bare refusal in a search result with no match and length 0 so that
            // showSearch can word it; it returns after the alert and draws nothing.
            showSearch({result.refusal, -1, 0}, result.fileSize);
            break;
        default:
            break;
        }
    }
    // Needed because "REPLACE ALL" or a byte counter may still stand in the caption, and the
    // refusal paths do not pass the place in showSearch that resets it.
    view_.setCaption(std::string(kTitle));
    view_.beep();
}

void EditorPresenter::showSaving(const SaveResult& result) {
    view_.setStatus("Vostrel Name Editor [ F10= HELP ]");
    switch (result.refusal) {
    case Refusal::None:
        view_.setStatus("File has been saved as " + result.target);
        if (result.reopened) showOpening(*result.reopened);
        view_.setFileNameBox(result.target);
        view_.focus(Field::Text1);
        return;
    case Refusal::ChangedSinceOpened:
    case Refusal::TargetExists:
        // Only a window asks; a save run hidden (the naming runs) refuses.
        alert(notSavedText(result), kErrorTitle);
        return;
    case Refusal::SaveNotFlushed:
        // In place, but maybe not on the disk: nothing is open any more.
        alert("The file " + inQuotes(result.target) + " may not be on the disk !\r\r" +
                  sentence(result.reason) + "\r\rSave it again once the disk works.",
              kErrorTitle);
        view_.setFileNameBox(std::string());
        view_.focus(Field::Text1);
        return;
    case Refusal::TempCopyLost:
        alert("The file " + inQuotes(result.target) +
                  " has not been saved !\r\rIts temporary copy " + inQuotes(result.temp) +
                  " was removed or replaced by another program since it was opened; the file is "
                  "unchanged.\r\rOpen the file again and repeat the changes.",
              kErrorTitle);
        return;
    default:
        alert(notSavedText(result), kErrorTitle);
        return;
    }
}

void EditorPresenter::showSave(const SaveResult& result) {
    if (result.refusal == Refusal::Precondition) {
        view_.beep();
        return;
    }
    showSaving(result);
}

void EditorPresenter::showClose(const CloseResult& result) {
    if (!result.closed) return;
    // A copy that could not be deleted does not undo the closing: the alert is shown and the
    // file-name box is emptied all the same.
    if (result.error) {
        alert("Temporay file " + inQuotes(result.temp) + " could not be deleted!\r\r" +
                  sentence(host::reasonInWords(result.error)),
              kErrorTitle);
    }
    view_.setFileNameBox(std::string());
    view_.focus(Field::Text1);
}

// ---- the window's actions ------------------------------------------------------

void EditorPresenter::find() {
    showFind(
        engine_.find(view_.fileNameBox(), view_.searchBox(), view_.caseSensitive(), captions()));
}

void EditorPresenter::findNext() {
    const FindResult result =
        engine_.findNext(view_.searchBox(), view_.caseSensitive(), captions());
    if (result.refusal == Refusal::Precondition) {
        view_.beep();
        return;
    }
    newResult();
    fileSizeLine(result.fileSize);
    showSearch(result.search, result.fileSize);
}

void EditorPresenter::replace() {
    // The search box is not passed on, since Replace overwrites the match the engine already
    // holds; editing that box beforehand has no effect on this call.
    const ReplaceResult result = engine_.replace(view_.fileNameBox(), view_.replacementBox(),
                                                 view_.caseSensitive(), captions());
    showReplace(result);
}

ReplaceResult EditorPresenter::replaceAll() {
    const ReplaceResult result =
        engine_.replaceAll(view_.fileNameBox(), view_.searchBox(), view_.replacementBox(),
                           view_.caseSensitive(), captions());
    showReplaceAll(result);
    return result;
}

void EditorPresenter::saveAsking(const std::string& target, NameEngine::NameFrom from,
                                 NameEngine::SaveConsent consent) {
    // Each Yes sets one consent flag and saves again. A question is asked only while its flag is
    // unset, so there are at most two questions and three attempts; a refusal that persists
    // despite consent falls through to showSaving. The consent is a local copy, so the next save
    // asks anew.
    for (;;) {
        const SaveResult result = engine_.save(target, from, consent);
        if (result.refusal == Refusal::Precondition) {
            view_.beep();
            return;
        }
        if (result.refusal == Refusal::TargetExists && !consent.replaceOther) {
            view_.setStatus("Vostrel Name Editor [ F10= HELP ]");
            if (view_.ask(replaceQuestion(result.target), std::string(kTitle), Choice::YesNo) !=
                Answer::Yes)
                return; // nothing written; the replacements stay in the copy
            consent.replaceOther = true;
            continue;
        }
        if (result.refusal == Refusal::ChangedSinceOpened && !consent.overwriteChanged) {
            view_.setStatus("Vostrel Name Editor [ F10= HELP ]");
            if (view_.ask(changedQuestion(result.target), std::string(kTitle), Choice::YesNo) !=
                Answer::Yes)
                return; // the file stays as the other program left it
            consent.overwriteChanged = true;
            continue;
        }
        showSaving(result);
        return;
    }
}

void EditorPresenter::save() {
    saveAsking(view_.fileNameBox(), NameEngine::NameFrom::Box);
}

void EditorPresenter::saveAs() {
    if (!engine_.isOpen()) {
        view_.beep();
        return;
    }
    const auto chosen =
        view_.chooseSaveFile("SAVE FILE", std::string(kFileFilter), engine_.FileName);
    if (!chosen || chosen->empty()) return;
    // The save dialog has asked before an existing file is chosen.
    NameEngine::SaveConsent consent;
    // The other flag stays false, so choosing the opened file itself still brings up the question
    // if another program has changed it.
    consent.replaceOther = true;
    saveAsking(*chosen, NameEngine::NameFrom::Dialog, consent);
    view_.focus(Field::Text1);
}

void EditorPresenter::openByDialog() {
    if (engine_.isOpen()) {
        alert("Close current file before open a file!", kTitle);
        return;
    }
    const std::string chosen =
        view_.chooseOpenFile("OPEN FILE", std::string(kFileFilter)).value_or(std::string());
    if (!chosen.empty()) showOpening(engine_.open(chosen, NameEngine::NameFrom::Dialog));
    // Runs whatever happened before: a cancelled dialog leaves the name empty and so empties the
    // box, and a file that failed to open still has its name shown.
    view_.setFileNameBox(chosen);
}

void EditorPresenter::openByName() {
    const OpenResult result = engine_.open(view_.fileNameBox());
    switch (result.refusal) {
    case Refusal::AlreadyOpen:
        alert("Close current file before open a file!", kTitle);
        return;
    case Refusal::NoFileName:
        view_.beep();
        return;
    case Refusal::FileNotFound:
        alert("File not found !", kTitle);
        return;
    default:
        showOpening(result);
        if (result.opened()) view_.focus(Field::Text2);
        return;
    }
}

// Closes without asking, and the temporary copy goes with any replacements in it. Callers that
// must protect unsaved work call mayDropReplacements first, as close() does.
void EditorPresenter::closeFile() {
    showClose(engine_.close());
}

void EditorPresenter::close() {
    if (!engine_.isOpen()) {
        view_.beep();
        return;
    }
    if (mayDropReplacements()) closeFile();
}

bool EditorPresenter::mayDropReplacements() {
    if (!engine_.hasUnsavedChanges()) return true;
    switch (
        view_.ask(unsavedQuestion(engine_.FileName), std::string(kTitle), Choice::YesNoCancel)) {
    case Answer::Yes:
        save();
        // Asks the engine again instead of assuming success, because the save may have been
        // refused or one of its questions answered No. The replacements are then still unsaved and
        // the file must stay open. The save goes to the name in the file-name box, which may
        // differ from the one in the question.
        return !engine_.hasUnsavedChanges();
    case Answer::No:
        // Nothing is discarded here and the engine still reports unsaved changes; the replacements
        // are lost when the caller goes on to close the file.
        return true;
    case Answer::Cancel:
        break;
    }
    return false;
}

} // namespace seedwright
