#pragma once
// The decompressor front-end: the user picks a compressed input file and an
// output file, the window runs the decompressor on the pair and then opens
// sounds in the media player and unit AI scripts in the text editor.

#include "ui/folderrun.h"

#include <QPointer>
#include <QWidget>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmere {

class Form1 : public QWidget {
    Q_OBJECT
  public:
    explicit Form1(QWidget* parent = nullptr);

    static const QString kInputPlaceholder;
    static const QString kOutputPlaceholder;
    static const QString kFilter;

    // True while the decompressor runs.
    bool isWaiting() const { return waiting_; }

    // The window of the running or last folder decompression, if it is open.
    FolderRun* folderRun() const { return folderRun_; }

  protected:
    // A close asked for while the decompressor runs waits until it has ended.
    void closeEvent(QCloseEvent* event) override;

  private:
    void browseInput();
    void browseOutput();
    QString outputStart() const;
    void decompress();
    void decompressFolder();
    QString decompressorProgram();
    void startViewers(const QString& output);
    void warn(const QString& text);
    void runDecompressor(const QString& program, const QString& input, const QString& output);

    QLabel* Label3;
    QLineEdit* Te_Input;
    QPushButton* Bo_ssainput;
    QLabel* Label1;
    QLineEdit* Te_Output;
    QPushButton* Bo_output;
    QLabel* Label2;
    QPushButton* Bo_Uncompress;
    QPushButton* Bo_UncompressFolder;
    QPushButton* Command1;
    QLabel* statusLine; // what the last decompression wrote, or why it failed

    QString RichTextBox2;         // the chosen input path, read by the choice of viewer
    QString RichTextBox3;         // the chosen output path
    bool waiting_ = false;        // the decompressor is running
    bool closeRequested_ = false; // a close came while it ran
    QPointer<FolderRun> folderRun_;
};

} // namespace quillmere
