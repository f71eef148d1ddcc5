#pragma once
// A host layer for tests: records every dialog and every program start and
// answers dialogs from a script; a dialog the script did not expect fails the
// running test. Programs that are waited for (the decompressor) really run;
// programs that are only started (extractor, viewers) are recorded, not run.
//
//   ScriptedHost h(programDir, workDir);   // installs itself
//   h.expectOpenFile("/tmp/a.sst");        // next open dialog answers this
//   ... drive the window ...
//   EXPECT_EQ(h.messages().size(), 0u);

#include "platform/host.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace quillmere::testsupport {

struct HostCall {
    enum class Kind { Message, Input, OpenFile, SaveFile, Folder, Beep, Start, Run, Viewer };
    Kind kind;
    QString text;  // message text, prompt, file dialog filter, or program
    QString title; // as passed (empty means the program title)
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QStringList arguments; // program arguments; for a viewer, the file
    Viewer viewer = Viewer::MediaPlayer;
    bool fileExisted = false; // for a viewer: its file existed when it was started
    QString initial = {};     // for a file or folder dialog: where it starts
};

class ScriptedHost : public Host {
  public:
    ScriptedHost(QString programFolder, QString workFolder)
        : programFolder_(std::move(programFolder)), workFolder_(std::move(workFolder)) {
        installHost(this);
    }
    ~ScriptedHost() override {
        installHost(nullptr);
        EXPECT_TRUE(script_.empty()) << script_.size() << " scripted answer(s) were never used";
    }
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    void expectMessage(Answer a = Answer::Ok) {
        script_.push_back({HostCall::Kind::Message, a, {}});
    }
    void expectOpenFile(std::optional<QString> a) {
        script_.push_back({HostCall::Kind::OpenFile, {}, a});
    }
    void expectSaveFile(std::optional<QString> a) {
        script_.push_back({HostCall::Kind::SaveFile, {}, a});
    }
    void expectFolder(std::optional<QString> a) {
        script_.push_back({HostCall::Kind::Folder, {}, a});
    }

    std::vector<HostCall> calls;
    int beeps = 0;
    // Runs while a save dialog is open, before it answers (a user typing a
    // name into it, say).
    std::function<void()> whileSaveDialogOpen;
    bool startSucceeds = true; // answer of startProgram and openViewer

    std::vector<HostCall> of(HostCall::Kind kind) const {
        std::vector<HostCall> out;
        for (const auto& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    std::vector<HostCall> messages() const { return of(HostCall::Kind::Message); }
    bool scriptDone() const { return script_.empty(); }
    void clear() {
        calls.clear();
        beeps = 0;
    }

    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
        calls.push_back({HostCall::Kind::Message, text, title, icon, buttons, {}, {}});
        auto step = next(HostCall::Kind::Message, text);
        return step ? step->answer : Answer::Cancel;
    }
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString&) override {
        calls.push_back(
            {HostCall::Kind::Input, prompt, title, Icon::None, Buttons::OkCancel, {}, {}});
        ADD_FAILURE() << "unexpected input box: " << prompt.toStdString();
        return std::nullopt;
    }
    std::optional<QString> openFile(const QString& title, const QString& filter,
                                    const QString& initial) override {
        calls.push_back({HostCall::Kind::OpenFile, filter, title, Icon::None, Buttons::Ok, {}, {}});
        calls.back().initial = initial;
        auto step = next(HostCall::Kind::OpenFile, title);
        return step ? step->text : std::nullopt;
    }
    std::optional<QString> saveFile(const QString& title, const QString& filter,
                                    const QString& initial) override {
        calls.push_back({HostCall::Kind::SaveFile, filter, title, Icon::None, Buttons::Ok, {}, {}});
        calls.back().initial = initial;
        if (whileSaveDialogOpen) whileSaveDialogOpen();
        auto step = next(HostCall::Kind::SaveFile, title);
        return step ? step->text : std::nullopt;
    }
    std::optional<QString> chooseFolder(const QString& title, const QString& initial) override {
        calls.push_back({HostCall::Kind::Folder, {}, title, Icon::None, Buttons::Ok, {}, {}});
        calls.back().initial = initial;
        auto step = next(HostCall::Kind::Folder, title);
        return step ? step->text : std::nullopt;
    }
    void beep() override {
        ++beeps;
        calls.push_back({HostCall::Kind::Beep, {}, {}, Icon::None, Buttons::Ok, {}, {}});
    }
    bool startProgram(const QString& program, const QStringList& arguments,
                      QString* failure) override {
        calls.push_back(
            {HostCall::Kind::Start, program, {}, Icon::None, Buttons::Ok, arguments, {}});
        if (!startSucceeds && failure) *failure = QStringLiteral("scripted failure");
        return startSucceeds;
    }
    ProcessResult runProgram(const QString& program, const QStringList& arguments) override {
        calls.push_back({HostCall::Kind::Run, program, {}, Icon::None, Buttons::Ok, arguments, {}});
        return runAndWait(program, arguments);
    }
    bool openViewer(Viewer viewer, const QString& file, QString* failure) override {
        calls.push_back({HostCall::Kind::Viewer,
                         file,
                         {},
                         Icon::None,
                         Buttons::Ok,
                         {file},
                         viewer,
                         QFileInfo::exists(file)});
        if (!startSucceeds && failure) *failure = QStringLiteral("scripted failure");
        return startSucceeds;
    }
    QString programFolder() override { return programFolder_; }
    QString workFolder() override { return workFolder_; }
    // The folders the dialogs remember, per kind (filedialogs.h); a test may
    // set them as a player's earlier runs would have.
    std::map<QString, QString> folders;
    QString lastFolder(const QString& kind) override {
        const auto it = folders.find(kind);
        return it == folders.end() ? QString() : it->second;
    }
    void rememberFolder(const QString& kind, const QString& folder) override {
        folders[kind] = folder;
    }

  private:
    struct Step {
        HostCall::Kind kind;
        Answer answer;
        std::optional<QString> text;
    };
    std::deque<Step> script_;
    QString programFolder_;
    QString workFolder_;

    std::optional<Step> next(HostCall::Kind kind, const QString& what) {
        if (script_.empty() || script_.front().kind != kind) {
            ADD_FAILURE() << "unexpected dialog: " << what.toStdString();
            return std::nullopt;
        }
        Step s = script_.front();
        script_.pop_front();
        return s;
    }
};

} // namespace quillmere::testsupport
