#pragma once
// The tip window: advice on the game's file kinds that the studio cannot edit.

#include <QWidget>

class QPushButton;
class QTextEdit;

namespace quillmere {

class frmTip : public QWidget {
    Q_OBJECT
  public:
    explicit frmTip(QWidget* parent = nullptr);

    static QString adviceText();

  private:
    QTextEdit* RichTextBox1;
    QPushButton* cmdOK;
};

} // namespace quillmere
