/*
 * Plugs the seed map generator into the main window. builtInExtensions() registers a factory; when
 * the factory is run with a window, it builds a part that gives the generator callbacks into that
 * window and passes the window's events on to the generator.
 */
#include "shell/extensions.h"

#include "seedmaps/generator.h"
#include "shell/orvantis.h"

#include <QPointer>

namespace seedwright {

namespace {

// The seed map generator with its naming panel, as a part of the main window.
class GeneratorPart : public OrvantisPart {
public:
    explicit GeneratorPart(Orvantis& window) {
        MainWindowServices services;
        services.loadRecord = [&window] { window.loadRecord(); };
        services.scenariosFolder = [&window] { return window.scenariosFolder(); };
        // The caption the generator sends is ignored; the window is only told that its lists were
        // refreshed.
        services.setCommand7Caption = [&window](const QString&) { window.markListsRefreshed(); };
        services.hidePathPanel = [&window] { window.hidePathPanel(); };
        services.hideAboutPanel = [&window] { hide(window, "txtAbout"); };
        services.hideHelpPanel = [&window] { hide(window, "txtHelp"); };
        services.setLastAnswer = [&window](Answer answer) { window.setLastAnswer(answer); };
        generator_ = new Generator(std::move(services), window.generatorFrame(), window.panelArea());
    }
    void pathPanelOpening() override {
        // The QPointer turns null once the generator's frame has deleted it, so late events from
        // the window do nothing.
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
        if (auto* w = window.findChild<QWidget*>(QLatin1String(panel))) w->hide();
    }
    QPointer<Generator> generator_; // owned by the main window's generator frame
};

} // namespace

// The areas built into this program register here.
Extensions builtInExtensions() {
    // Only a main window part is registered here. runNameEditor is not set, a case main() tests
    // for before calling it.
    Extensions extensions;
    extensions.frame.mainWindowParts.push_back(
        [](Orvantis& window) -> std::unique_ptr<OrvantisPart> { return std::make_unique<GeneratorPart>(window); });
    return extensions;
}

} // namespace seedwright
