/*
 * Connects the program's windows to the frame by filling an Extensions record with factories and
 * callbacks. No window is built while the record is made: the main window's parts and the Quick
 * Name window come into being when their factories are called. Each part is an adapter that passes
 * requests from its own widgets back to the main window.
 */
#include "windows/extensions.h"

#include "core/foldersettings.h"
#include "core/mapfiles.h"
#include "windows/generator.h"
#include "windows/orvantis.h"
#include "windows/premade.h"
#include "windows/quickname.h"
#include "windows/searchnames.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace seedwright {

namespace {

// The seed map generator with its naming panel, as a part of the main window.
class GeneratorPart : public OrvantisPart {
  public:
    explicit GeneratorPart(Orvantis& window) {
        // Every callback that follows holds the window by reference, so the window must outlive
        // the generator that receives them.
        MainWindowServices services;
        services.loadRecord = [&window] { window.loadRecord(); };
        services.scenariosFolder = [&window] { return window.scenariosFolder(); };
        // The caption itself is ignored; the call serves only as the signal that the lists were
        // refreshed.
        services.setCommand7Caption = [&window](const QString&) { window.markListsRefreshed(); };
        services.hidePathPanel = [&window] { window.hidePathPanel(); };
        services.hideAboutPanel = [&window] { hide(window, "txtAbout"); };
        services.hideHelpPanel = [&window] { hide(window, "txtHelp"); };
        services.setLastAnswer = [&window](Answer answer) { window.setLastAnswer(answer); };
        services.seedMapMissing = [&window](const QString& seed) { window.offerSeedImport(seed); };
        generator_ =
            new Generator(std::move(services), window.generatorFrame(), window.panelArea());
    }
    void pathPanelOpening() override {
        // The frame may delete the generator before this part goes; the QPointer is then null and
        // the call does nothing.
        if (generator_) generator_->pathPanelOpened();
    }
    void aboutShown() override {
        if (generator_) generator_->aboutShown();
    }
    void generatorChosen() override {
        if (generator_) generator_->closeNameEditor();
    }

  private:
    static void hide(Orvantis& window, const char* panel) {
        // The panel is looked up by object name at each call, and a name that is not found is
        // passed over.
        if (auto* w = window.findChild<QWidget*>(QLatin1String(panel))) w->hide();
    }
    QPointer<Generator> generator_; // owned by the main window's generator frame
};

// The premade maps, placed in the main window's frame "Bonus Premade Maps".
class PremadePart : public OrvantisPart, private PremadeMapsHost {
  public:
    explicit PremadePart(Orvantis& window) : window_(window) {
        auto* layout = new QVBoxLayout(window.premadeFrame());
        layout->setContentsMargins(6, 2, 6, 6);
        // The widget gets this part as its host, so the part has to exist for as long as the
        // widget calls back.
        layout->addWidget(new PremadeMaps(*this, window.premadeFrame()));
    }

  private:
    void reloadRecord() override { window_.loadRecord(); }
    QString scenariosFolder() const override { return window_.scenariosFolder(); }
    QString savedGamesFolder() const override { return window_.savedGamesFolder(); }
    void markListsRefreshed() override { window_.markListsRefreshed(); }

    Orvantis& window_;
};

} // namespace

// The areas built into this program register here.
Extensions builtInExtensions() {
    Extensions extensions;
    extensions.runNameEditor = [](int argc, char** argv, const QString& file) {
        // A process may have just one QApplication at a time, so this function cannot run beside
        // the map tool's own.
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Orvantis"));
        return runNameEditorStandalone(app, file);
    };
    extensions.frame.mainWindowParts.push_back(
        [](Orvantis& window) -> std::unique_ptr<OrvantisPart> {
            return std::make_unique<GeneratorPart>(window);
        });
    // The frame keeps at most one Quick Name window; remember it so its Name
    // Editor can be closed when the frame asks.
    auto quickWindow = std::make_shared<QPointer<QuickName>>();
    // This closure and closeNameEditor share the pointer: it is set to the newest window here and
    // turns null by itself once that window is deleted.
    extensions.frame.quickName = [quickWindow](Vostrel& frame) -> QWidget* {
        auto* window = new QuickName([]() -> std::optional<QString> {
            // Reads the settings afresh whenever it is called; no saved games folder gives
            // nullopt.
            const auto folder =
                maps::readFolderSettings(host::utf8FromPath(host::workingFolder())).savedGames;
            return folder ? std::optional<QString>(QString::fromStdString(*folder)) : std::nullopt;
        });
        *quickWindow = window;
        // "Cancel / Exit": back to the main window.
        QObject::connect(window, &QuickName::exitRequested, &frame,
                         [&frame] { frame.openGenerator(); });
        return window;
    };
    extensions.frame.closeNameEditor = [quickWindow] {
        if (*quickWindow) (*quickWindow)->closeNameEditor();
    };
    extensions.frame.mainWindowParts.push_back(
        [](Orvantis& window) -> std::unique_ptr<OrvantisPart> {
            return std::make_unique<PremadePart>(window);
        });
    return extensions;
}

} // namespace seedwright
