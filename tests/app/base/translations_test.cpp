// Every interface text key used by C++ or QML exists in all four translation files.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class TranslationsTest : public QObject {
    Q_OBJECT
    QString root = qEnvironmentVariable("NORVIND_SOURCE_DIR");

    QSet<QString> keysOf(const QString &code)
    {
        QFile f(root + "/assets/translations/" + code + ".json");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QSet<QString> keys;
        std::function<void(const QJsonObject &, const QString &)> walk
            = [&](const QJsonObject &o, const QString &prefix) {
                  for (auto it = o.begin(); it != o.end(); ++it) {
                      const QString k = prefix.isEmpty() ? it.key() : prefix + "." + it.key();
                      if (it->isObject())
                          walk(it->toObject(), k);
                      else
                          keys.insert(k);
                  }
              };
        walk(QJsonDocument::fromJson(f.readAll()).object(), QString());
        return keys;
    }

private Q_SLOTS:
    void filesAreValidJson_data()
    {
        QTest::addColumn<QString>("code");
        for (const char *c : { "en", "ru", "fr", "no" })
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void filesAreValidJson()
    {
        QFETCH(QString, code);
        QFile f(root + "/assets/translations/" + code + ".json");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonParseError err {};
        const auto doc = QJsonDocument::fromJson(f.readAll(), &err);
        QVERIFY2(err.error == QJsonParseError::NoError, qPrintable(err.errorString()));
        QVERIFY(doc.isObject());
    }

    void everyUsedKeyExistsInAllFiles()
    {
        QVERIFY(!root.isEmpty());
        // Keys are used as tr("key"), Loc.tr("key") and Loc.texts.key.
        const QRegularExpression trCall(
            QStringLiteral(R"(\btr\(\s*(?:QStringLiteral\()?\s*"([A-Za-z0-9_.]+)\")"));
        const QRegularExpression textsProp(QStringLiteral(R"(\bLoc\.texts\.([A-Za-z0-9_]+))"));
        QMap<QString, QString> used; // key -> first file
        QDirIterator it(
            root + "/app", { "*.cpp", "*.h", "*.qml", "*.js" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (const auto &re : { trCall, textsProp }) {
                auto m = re.globalMatch(text);
                while (m.hasNext()) {
                    const QString key = m.next().captured(1);
                    if (!used.contains(key))
                        used.insert(key, QDir(root).relativeFilePath(path));
                }
            }
        }
        QVERIFY(!used.isEmpty());
        for (const char *code : { "en", "ru", "fr", "no" }) {
            const QSet<QString> keys = keysOf(QString::fromLatin1(code));
            for (auto k = used.cbegin(); k != used.cend(); ++k)
                QVERIFY2(keys.contains(k.key()),
                    qPrintable(QStringLiteral("%1 (used in %2) is missing in %3.json")
                                   .arg(k.key(), k.value(), QString::fromLatin1(code))));
        }
    }
};

QTEST_GUILESS_MAIN(TranslationsTest)
#include "translations_test.moc"
