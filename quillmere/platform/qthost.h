/*
 * Declares the Host implementation that shows real dialogs and starts real programs. Its one piece
 * of state is the remembered work folder; the other calls depend only on their arguments and on
 * the running QApplication, which must exist first.
 */
#pragma once
// The real host: QMessageBox, QInputDialog, QFileDialog, QApplication::beep,
// QProcess and QDesktopServices.

#include "platform/host.h"

namespace quillmere {

class QtHost : public Host {
  public:
    // The overrides leave out the default arguments that Host declares, so short calls such as
    // message(text) work through a Host reference but not on a QtHost directly.
    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& defaultText) override;
    std::optional<QString> openFile(const QString& title, const QString& filter,
                                    const QString& initialName) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter,
                                    const QString& initialName) override;
    std::optional<QString> chooseFolder(const QString& title,
                                        const QString& initialFolder) override;
    void beep() override;
    bool startProgram(const QString& program, const QStringList& arguments,
                      QString* failure) override;
    ProcessResult runProgram(const QString& program, const QStringList& arguments) override;
    bool openViewer(Viewer viewer, const QString& file, QString* failure) override;
    QString programFolder() override;
    QString workFolder() override;

  private:
    QString workFolder_; // chosen on first use, kept for the run
};

} // namespace quillmere
