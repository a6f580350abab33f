// The interface texts of the source tree's translation files, in English, installed as the
// application's localisation for view tests. The caller keeps the returned object alive.
#pragma once

#include <toolkit/localization.h>

#include <QString>
#include <QtGlobal>
#include <memory>

namespace norvind::testing {

inline std::unique_ptr<toolkit::Localization> englishInterfaceTexts()
{
    const QString root = qEnvironmentVariable("NORVIND_SOURCE_DIR");
    auto loc = std::make_unique<toolkit::Localization>(toolkit::Localization::Settings {
        { QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("fr"), QStringLiteral("no") },
        QStringLiteral("ru"), root + QStringLiteral("/assets/translations") });
    loc->start(QStringLiteral("en"), QStringLiteral("en"));
    toolkit::Localization::setInstance(loc.get());
    return loc;
}

} // namespace norvind::testing
