#pragma once
// Small helpers shared by the map tool's window tests: one QApplication for the
// whole run, whole-file reads and writes, readable Qt strings in failures.

#include "captions.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (const auto& text : list)
        *out << " \"" << text.toStdString() << '"';
    *out << " }";
}

namespace seedwright::testsupport {

// One application for the whole run, never destroyed: it outlives every test.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "seedwright_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// The whole file, or empty when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

} // namespace seedwright::testsupport
