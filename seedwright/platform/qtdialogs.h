/*
 * Puts questions, text prompts and file choices to the user in modal Qt dialogs: such a call
 * returns once its box is closed, with an empty optional if the user cancels a prompt or a file
 * choice.
 */
#pragma once
// The real dialog layer: QMessageBox, QInputDialog, QFileDialog, QApplication::beep.

#include "platform/dialogs.h"

namespace seedwright {

class QtDialogs : public Dialogs {
  public:
    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons,
                   std::optional<Answer> defaultButton = std::nullopt) override;
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& defaultText) override;
    std::optional<QString> openFile(const QString& title, const QString& filter,
                                    const QString& initialName) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter,
                                    const QString& initialName) override;
    // Shares its starting folder with chooseFolder: a successful pick in either one sets where
    // both open next.
    std::optional<QStringList> openFiles(const QString& title, const QString& filter) override;
    std::optional<QString> chooseFolder(const QString& title) override;
    void beep() override;
};

} // namespace seedwright
