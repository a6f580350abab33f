#include "core/theme/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

namespace norvind::app {

QStringList loadBundledFonts(const QString &folder)
{
    QStringList families;
    const QDir dir(folder);
    for (const QString &name :
        dir.entryList({ QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff") },
            QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        for (const QString &f : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(f))
                families << f;
    }
    return families;
}

void useTextFamilyForTheApplication()
{
    QFont font = QGuiApplication::font();
    font.setFamilies({ familyOrSystem(QString::fromLatin1(kTextFamily)) });
    QGuiApplication::setFont(font);
}

QString familyOrSystem(const QString &family)
{
    if (QFontDatabase::hasFamily(family))
        return family;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

} // namespace norvind::app
