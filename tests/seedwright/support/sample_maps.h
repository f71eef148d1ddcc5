#pragma once
// The folder of sample maps the build writes, as a whole path taken before
// any test runs. On Windows a path without a drive is read on the drive of
// the current folder, and the fixtures move the current folder into a
// temporary one (on another drive under Wine).

#include <QFileInfo>
#include <QString>

namespace seedwright::testsupport {

inline const QString kSampleMaps = QFileInfo(QStringLiteral(SAMPLE_MAPS_DIR)).absoluteFilePath();

} // namespace seedwright::testsupport
