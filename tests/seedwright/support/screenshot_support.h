#pragma once
// Shared by the README screenshot tools: let the windows finish painting,
// then grab one into a PNG file and say so.

#include <QApplication>
#include <QString>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace seedwright::testsupport {

inline void settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(30);
    }
}

inline bool saveScreenshot(QWidget* widget, const QString& path) {
    settle();
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace seedwright::testsupport
