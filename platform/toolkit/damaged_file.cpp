#include "toolkit/damaged_file.h"

#include <QDateTime>
#include <QFile>

namespace norvind::toolkit {

QString keepDamagedFile(const QString &path)
{
    const QString base = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; QFile::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // QFile::rename never replaces an existing file, so a copy kept meanwhile by another process
    // survives too.
    return QFile::rename(path, target) ? target : QString();
}

QString keptAsideNote(const QString &keptPath)
{
    return keptPath.isEmpty() ? QStringLiteral("the damaged file could not be kept aside.")
                              : QStringLiteral("the damaged file kept as %1.").arg(keptPath);
}

} // namespace norvind::toolkit
