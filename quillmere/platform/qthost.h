#pragma once
// The real host: QMessageBox, QInputDialog, QFileDialog, QApplication::beep,
// QProcess and QDesktopServices. Dialogs open over the program's window they
// belong to; the folders of the file dialogs are kept in the per-user
// settings (QSettings: %APPDATA%\Quillmere\quillmere.ini on Windows,
// ~/.config/Quillmere/quillmere.ini elsewhere).

#include "platform/host.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace quillmere {

// The program's windows in the order they were last active, newest first.
class ActiveWindows : public QObject {
  public:
    ActiveWindows();
    ~ActiveWindows() override;
    ActiveWindows(const ActiveWindows&) = delete;
    ActiveWindows& operator=(const ActiveWindows&) = delete;

    // The window a dialog shown now belongs to: the modal dialog on top, the
    // active window, else the window that was active last and is still
    // shown (right after a system dialog has closed, Windows has not yet
    // given the activation back), else a shown window of the program.
    QWidget* dialogParent() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<QPointer<QWidget>> recent_;
};

class QtHost : public Host {
  public:
    QtHost();
    ~QtHost() override;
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
    QString lastFolder(const QString& kind) override;
    void rememberFolder(const QString& kind, const QString& folder) override;

    // The window the next dialog opens over (see ActiveWindows).
    QWidget* dialogParent() const;

  private:
    QString workFolder_;                     // chosen on first use, kept for the run
    std::unique_ptr<ActiveWindows> windows_; // made with the application
};

} // namespace quillmere
