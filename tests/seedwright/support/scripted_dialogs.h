#pragma once
// A dialog layer for tests: records every call and answers from a script.
// A call the script did not expect fails the running test.
//
//   ScriptedDialogs d;                       // installs itself
//   d.expectMessage(Answer::Yes);            // next message box answers Yes
//   ... drive the window ...
//   ASSERT_EQ(d.calls.size(), 1u);
//   EXPECT_EQ(d.calls[0].text, "...");

#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace seedwright::testsupport {

struct DialogCall {
    enum class Kind { Message, Input, OpenFile, SaveFile, OpenFiles, ChooseFolder, Beep };
    Kind kind;
    QString text;  // message text, input prompt, or file dialog filter
    QString title; // as passed (empty means the program title)
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QString initial;                                    // default text or initial name
    std::optional<Answer> defaultButton = std::nullopt; // as passed to message()
    QWidget* parent = nullptr;                          // dialogParent() when it was asked
};

class ScriptedDialogs : public Dialogs {
  public:
    ScriptedDialogs() { installDialogs(this); }
    ~ScriptedDialogs() override {
        installDialogs(nullptr);
        EXPECT_TRUE(script.empty()) << script.size() << " scripted answer(s) were never used";
    }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Queue answers in the order the dialogs will appear. `whileShown` runs
    // while the box is up, before it answers (the user doing something else
    // in the program meanwhile).
    void expectMessage(Answer a = Answer::Ok, std::function<void()> whileShown = {}) {
        script.push_back({DialogCall::Kind::Message, a, {}, std::move(whileShown)});
    }
    void expectInput(std::optional<QString> a) {
        script.push_back({DialogCall::Kind::Input, {}, a, {}});
    }
    void expectOpenFile(std::optional<QString> a) {
        script.push_back({DialogCall::Kind::OpenFile, {}, a, {}});
    }
    void expectSaveFile(std::optional<QString> a) {
        script.push_back({DialogCall::Kind::SaveFile, {}, a, {}});
    }
    void expectOpenFiles(std::optional<QStringList> a) {
        Step step{DialogCall::Kind::OpenFiles, {}, {}, {}};
        step.files = std::move(a);
        script.push_back(std::move(step));
    }
    void expectChooseFolder(std::optional<QString> a) {
        script.push_back({DialogCall::Kind::ChooseFolder, {}, a, {}});
    }

    // Every dialog call in order; beeps are counted separately and also listed.
    std::vector<DialogCall> calls;
    int beeps = 0;

    // Messages only, for the common assertion on texts.
    std::vector<DialogCall> messages() const {
        std::vector<DialogCall> out;
        for (const auto& c : calls)
            if (c.kind == DialogCall::Kind::Message) out.push_back(c);
        return out;
    }
    void clear() {
        calls.clear();
        beeps = 0;
    }

    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons,
                   std::optional<Answer> defaultButton) override {
        calls.push_back({DialogCall::Kind::Message,
                         text,
                         title,
                         icon,
                         buttons,
                         {},
                         defaultButton,
                         dialogParent()});
        auto step = next(DialogCall::Kind::Message, text);
        if (step && step->whileShown) step->whileShown();
        return step ? step->answer : Answer::Cancel;
    }
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& defaultText) override {
        calls.push_back(
            {DialogCall::Kind::Input, prompt, title, Icon::None, Buttons::OkCancel, defaultText});
        auto step = next(DialogCall::Kind::Input, prompt);
        return step ? step->text : std::nullopt;
    }
    std::optional<QString> openFile(const QString& title, const QString& filter,
                                    const QString& initialName) override {
        calls.push_back(
            {DialogCall::Kind::OpenFile, filter, title, Icon::None, Buttons::Ok, initialName});
        auto step = next(DialogCall::Kind::OpenFile, title);
        return step ? step->text : std::nullopt;
    }
    std::optional<QString> saveFile(const QString& title, const QString& filter,
                                    const QString& initialName) override {
        calls.push_back(
            {DialogCall::Kind::SaveFile, filter, title, Icon::None, Buttons::Ok, initialName});
        auto step = next(DialogCall::Kind::SaveFile, title);
        return step ? step->text : std::nullopt;
    }
    std::optional<QStringList> openFiles(const QString& title, const QString& filter) override {
        calls.push_back({DialogCall::Kind::OpenFiles,
                         filter,
                         title,
                         Icon::None,
                         Buttons::Ok,
                         {},
                         std::nullopt,
                         dialogParent()});
        auto step = next(DialogCall::Kind::OpenFiles, title);
        return step ? step->files : std::nullopt;
    }
    std::optional<QString> chooseFolder(const QString& title) override {
        calls.push_back({DialogCall::Kind::ChooseFolder,
                         {},
                         title,
                         Icon::None,
                         Buttons::Ok,
                         {},
                         std::nullopt,
                         dialogParent()});
        auto step = next(DialogCall::Kind::ChooseFolder, title);
        return step ? step->text : std::nullopt;
    }
    void beep() override {
        ++beeps;
        calls.push_back({DialogCall::Kind::Beep, {}, {}, Icon::None, Buttons::Ok, {}});
    }

  private:
    struct Step {
        DialogCall::Kind kind;
        Answer answer;
        std::optional<QString> text;
        std::function<void()> whileShown;
        std::optional<QStringList> files = std::nullopt;
    };
    std::deque<Step> script;

    std::optional<Step> next(DialogCall::Kind kind, const QString& what) {
        if (script.empty() || script.front().kind != kind) {
            ADD_FAILURE() << "unexpected dialog: " << what.toStdString();
            return std::nullopt;
        }
        Step s = script.front();
        script.pop_front();
        return s;
    }
};

} // namespace seedwright::testsupport
