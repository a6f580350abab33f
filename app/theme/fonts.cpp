#include "theme/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>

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
    // Each answer asks fontconfig to resolve the name, which costs as much as loading a font; the
    // views ask for the same few families in every binding. Answers hold until the fonts change.
    static QMutex lock;
    static QHash<QString, QString> answers;
    static quint64 generation = 0; // counts the changes, so an answer made across one is not kept
    static const bool watched = [] {
        if (qGuiApp)
            QObject::connect(
                qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                [] {
                    const QMutexLocker locked(&lock);
                    answers.clear();
                    ++generation;
                },
                Qt::DirectConnection);
        return qGuiApp != nullptr;
    }();
    quint64 asked = 0;
    {
        const QMutexLocker locked(&lock);
        const auto known = answers.constFind(family);
        if (known != answers.constEnd())
            return *known;
        asked = generation;
    }
    QString answer = QFontDatabase::hasFamily(family)
        ? family
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QMutexLocker locked(&lock);
    if (watched && asked == generation)
        answers.insert(family, answer);
    return answer;
}

} // namespace norvind::app
