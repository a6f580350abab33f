// Localisation: the start-locale rule, loading files, fall-back to the key, and saving changes.
#include <toolkit/localization.h>

#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvind::toolkit;

class LocalizationTest : public QObject {
    Q_OBJECT
    const QStringList supported { "en", "ru", "fr", "no" };
private Q_SLOTS:
    void startLocale_data()
    {
        QTest::addColumn<QString>("saved"); // "-" for none
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("saved fr on English system") << "fr"
                                                    << "en_US"
                                                    << "fr";
        QTest::newRow("German system") << "-"
                                       << "de_DE"
                                       << "ru";
        QTest::newRow("British English") << "-"
                                         << "en_GB"
                                         << "en";
        QTest::newRow("French system") << "-"
                                       << "fr_CA"
                                       << "fr";
        QTest::newRow("Chechen code") << "-"
                                      << "no"
                                      << "no";
        QTest::newRow("saved wins over system") << "no"
                                                << "fr_FR"
                                                << "no";
        QTest::newRow("empty saved ignored") << ""
                                             << "en_US"
                                             << "en";
        QTest::newRow("script and country ignored") << "-"
                                                    << "ru-Cyrl-RU"
                                                    << "ru";
        QTest::newRow("unsupported saved") << "de"
                                           << "en_US"
                                           << "ru";
    }
    void startLocale()
    {
        QFETCH(QString, saved);
        QFETCH(QString, system);
        QFETCH(QString, expected);
        std::optional<QString> s;
        if (saved != "-")
            s = saved;
        QCOMPARE(Localization::chooseStartLocale(supported, "ru", s, system), expected);
    }

    void legacyCodesAreNormalisedOnBothSides()
    {
        QCOMPARE(normaliseLanguageCode("iw"), QStringLiteral("he"));
        QCOMPARE(normaliseLanguageCode("IN"), QStringLiteral("id"));
        // A supported legacy code matches its current form, and the supported form is returned.
        QCOMPARE(Localization::chooseStartLocale({ "iw", "ru" }, "ru", std::nullopt, "he_IL"),
            QStringLiteral("iw"));
        QCOMPARE(Localization::chooseStartLocale({ "he", "ru" }, "ru", QString("iw"), "en_US"),
            QStringLiteral("he"));
    }

    void loadsTextsAndSavesChanges()
    {
        QTemporaryDir dir;
        auto write = [&](const char *code, const QByteArray &json) {
            QFile f(dir.filePath(QString::fromLatin1(code) + ".json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(json);
        };
        write("en", R"({"hello":"Hello","group":{"inner":"In"}})");
        write("ru", R"({"hello":"Привет"})");
        Localization loc({ supported, "ru", dir.path() });
        QString savedCode;
        loc.setSaver([&](const QString &c) { savedCode = c; });
        loc.start(std::nullopt, "en_GB");
        QCOMPARE(loc.locale(), QStringLiteral("en"));
        QCOMPARE(loc.text("hello"), QStringLiteral("Hello"));
        QCOMPARE(loc.text("group.inner"), QStringLiteral("In"));
        QCOMPARE(loc.text("missing"), QStringLiteral("missing"));
        QCOMPARE(loc.texts()->value("hello").toString(), QStringLiteral("Hello"));
        QVERIFY(loc.setLocale("ru"));
        QCOMPARE(savedCode, QStringLiteral("ru"));
        QCOMPARE(loc.texts()->value("hello").toString(), QStringLiteral("Привет"));
        // A key the new file lacks shows the key in views too, not the previous language's text.
        QCOMPARE(loc.texts()->value("group.inner").toString(), QStringLiteral("group.inner"));
        QVERIFY(!loc.setLocale("de"));
        // "fr" is supported but its file is missing: refused, nothing changes.
        QVERIFY(!loc.setLocale("fr"));
        QCOMPARE(loc.locale(), QStringLiteral("ru"));
    }

    // Views bound to a text see it change with the locale; a key the map reserves is left out
    // while the other texts still load.
    void localeChangeNotifiesBoundTexts()
    {
        QTemporaryDir dir;
        auto write = [&](const char *code, const QByteArray &json) {
            QFile f(dir.filePath(QString::fromLatin1(code) + ".json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(json);
        };
        write("en", R"({"hello":"Hello","bye":"Bye","destroyed":"reserved"})");
        write("ru", R"({"hello":"Привет","bye":"Bye"})");
        Localization loc({ supported, "ru", dir.path() });
        loc.start(std::nullopt, "en_US");
        QCOMPARE(loc.texts()->value("hello").toString(), QStringLiteral("Hello"));
        QCOMPARE(loc.texts()->value("bye").toString(), QStringLiteral("Bye"));
        QVERIFY(!loc.texts()->contains("destroyed"));
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("texts", loc.texts());
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { property string hello: texts.hello; "
                          "property string bye: texts.bye }",
            QUrl());
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        QCOMPARE(view->property("hello").toString(), QStringLiteral("Hello"));
        QVERIFY(loc.setLocale("ru"));
        QCOMPARE(view->property("hello").toString(), QStringLiteral("Привет"));
        QCOMPARE(view->property("bye").toString(), QStringLiteral("Bye"));
    }

    void missingStartFileIsAnError()
    {
        QTemporaryDir dir;
        Localization loc({ supported, "ru", dir.path() });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, loc.start(std::nullopt, "en_US"));
    }
};

QTEST_GUILESS_MAIN(LocalizationTest)
#include "localization_test.moc"
