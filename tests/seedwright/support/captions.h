#pragma once
// Captions as the player reads them in the map tool's tests.

#include <QString>

namespace seedwright::testsupport {

// A caption without the '&' that marks its accelerator ("Set Player &Names"
// reads "Set Player Names"; "&&" reads "&").
inline QString shown(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

} // namespace seedwright::testsupport
