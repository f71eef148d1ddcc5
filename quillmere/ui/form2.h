#pragma once
// The studio window: a row of panel buttons chooses what the rest of the
// window shows. The Textures panel previews, exports and builds textures;
// the Unit AIs and Log Files panels view and edit plain text; the Main and
// Misc panels describe the work and start the other tools.

#include "text/document.h"
#include "texture/session.h"
#include "ui/form1.h"
#include "ui/frmtip.h"
#include "ui/keyboard.h"
#include "ui/textpanel.h"
#include "ui/texturebrowser.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QAbstractButton;

namespace quillmere {

class PictureView;

class Form2 : public QWidget {
    Q_OBJECT
  public:
    enum class Panel { Main, Misc, Textures, UnitAIs, LogFiles };

    explicit Form2(QWidget* parent = nullptr);
    ~Form2() override;

    // Builds the preview of the texture at `path` and shows it; on failure
    // the picture and the information line are emptied and the reason is
    // shown. Returns whether the texture is shown.
    bool PreviewSST(const QString& path);

    // Opens the texture browser on `folder` (quillmere --browse FOLDER).
    void browseFolder(const QString& folder);

    // Hidden state, readable by tests.
    const QString& openedName() const { return Label3; }
    const QString& currentTexture() const { return filen; }
    Panel panel() const { return panel_; }
    frmTip* tipWindow() const { return tip_; }
    Form1* decompressorWindow() const { return form1_; }
    TextureBrowser* textureBrowser() const { return browser_; }
    // A text save is being matched, encoded or written.
    bool textSaveRunning() const { return saver_->running(); }

    static const QString kFilenPlaceholder;

  protected:
    // Closing the studio closes its secondary windows too.
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls();
    void createLayout();
    void createKeys();
    QAbstractButton* panelButton() const; // the button of the panel shown
    void connectControls();
    void showPanel(Panel panel);
    void updateButtons();

    // Texture operations.
    void openTexture();
    void showTextureFile(const QString& path);
    void browseTextures();
    void exportTexture();
    void convertTexture();
    void previewAgain();
    void forgetTexture();

    // Text panels.
    void openScript();
    void openLog();
    bool loadText(const QString& path);
    void saveText(const QString& kind, const QString& title, const QString& filter,
                  const QString& start);

    // Launchers and the rest.
    void openClicked();
    void saveClicked();
    void startArchiveExtractor();
    void showDecompressor();
    void showTip();
    void showTutorials();
    void askToQuit();

    bool refuseCompressed(const QString& path);
    void reportFailure(const std::string& message);
    void showSessionPicture();
    static QString besideAs(const QString& kind, const QString& source, const char* extension);

    // Panel buttons.
    QPushButton* Bo_Main;
    QPushButton* Bo_SST;
    QPushButton* Bo_TAI;
    QPushButton* Bo_Log;
    QPushButton* Bo_Misc;
    // Left column.
    QPushButton* Bo_SSA;
    QPushButton* Bo_PK01;
    QPushButton* Bo_Open;
    QPushButton* Bo_Save;
    QPushButton* Bo_convert;
    QPushButton* Bo_Browse;
    QRadioButton* mask;
    QRadioButton* Option1;
    QCheckBox* shmask;
    QLabel* Label16;
    QPushButton* Bo_url;
    QPushButton* Command1;
    // Display frame.
    QFrame* displayFrame;
    PictureView* Pi_Viewer;
    QLabel* textureInfo;
    QPlainTextEdit* RTF_Viewer;
    QLabel* Label13;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label14;
    QLabel* Label15;
    QScrollArea* scroller; // holds the controls above, scrolled on a small screen

    QString Label3;             // name of the opened file; empty while none is open
    QString filen;              // path of the current texture, previewed again by the view options
    bool previewBusy_ = false;  // set while a preview is being built
    bool fileOpen_ = false;     // a file was opened in the current file panel (Save acts)
    Panel panel_ = Panel::Main; // the panel shown
    texture::TextureSession session_; // the texture on screen and its working files
    // The open text file, line by line as read; shared with a save that runs.
    std::shared_ptr<const text::TextDocument> document_ =
        std::make_shared<const text::TextDocument>();
    TextSaver* saver_ = new TextSaver(this); // the text panels' save beside the window
    QPointer<frmTip> tip_;                   // the tip window while it is open
    QPointer<Form1> form1_;                  // the decompressor front-end while it is open
    QPointer<TextureBrowser> browser_;       // the texture browser while it is open
    ButtonRowKeys* panelKeys_ = nullptr;     // F10, Alt and the arrows on the panel row
};

} // namespace quillmere
