// The four themes, the persisted choice and unreadable stored values, the text theme, and the
// tinted vector images.
#include "theme/fonts.h"
#include "theme/theme.h"
#include "theme/tinted_svg_provider.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using app::AppTheme;

// Each test opens its store in its own numbered folder inside one temporary directory, so no test
// reads a file written by an earlier one.
class ThemeTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Owns the store the singleton points at. cleanup clears the singleton so it never points at a
    // store that has been replaced or destroyed.
    std::unique_ptr<toolkit::PersistedStateStore> store;
    int n = 0;

    // ++n gives the folders "1", "2" and so on. An undefined value writes nothing, which models a
    // first start with no stored theme.
    void openStore(const QJsonValue &stored)
    {
        const QString folder = dir.filePath(QString::number(++n));
        store = toolkit::PersistedStateStore::open(folder);
        if (!stored.isUndefined())
            store->write("ThemeCubit", stored);
        toolkit::PersistedStateStore::setInstance(store.get());
    }

private Q_SLOTS:
    void cleanup() { toolkit::PersistedStateStore::setInstance(nullptr); }

    // Anything other than an integer from 0 to 3 under "themeInt" falls back to Dark, and so does
    // an empty store. Here 7 and -1 are out of range, "2" is a string, 2.5 is not whole, and the
    // key "theme" is not read.
    void restores_data()
    {
        QTest::addColumn<QByteArray>("stored"); // JSON, or "" for nothing stored
        QTest::addColumn<int>("theme");
        QTest::newRow("nothing stored") << QByteArray() << int(AppTheme::Dark);
        QTest::newRow("yellow dark") << QByteArray(R"({"themeInt": 3})") << int(AppTheme::YellowDark);
        QTest::newRow("light") << QByteArray(R"({"themeInt": 1})") << int(AppTheme::Light);
        QTest::newRow("out of range") << QByteArray(R"({"themeInt": 7})") << int(AppTheme::Dark);
        QTest::newRow("negative") << QByteArray(R"({"themeInt": -1})") << int(AppTheme::Dark);
        QTest::newRow("text") << QByteArray(R"({"themeInt": "2"})") << int(AppTheme::Dark);
        QTest::newRow("fraction") << QByteArray(R"({"themeInt": 2.5})") << int(AppTheme::Dark);
        QTest::newRow("missing key") << QByteArray(R"({"theme": 2})") << int(AppTheme::Dark);
    }
    void restores()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, theme);
        // The empty byte array of the "nothing stored" row maps to an undefined value, so
        // openStore writes nothing rather than an empty object.
        openStore(stored.isEmpty() ? QJsonValue(QJsonValue::Undefined)
                                   : QJsonValue(QJsonDocument::fromJson(stored).object()));
        app::ThemeCubit cubit;
        QCOMPARE(int(cubit.currentTheme()), theme);
        // The state's theme data must be the matching entry of the shared table. Restoring
        // therefore selects the full data, not only the number.
        QCOMPARE(cubit.state().themeData, app::kAppThemeData().at(AppTheme(theme)));
    }

    void choiceIsStoredAndRestored()
    {
        openStore(QJsonValue::Undefined);
        {
            app::ThemeCubit cubit;
            int emitted = 0;
            auto sub = cubit.listen([&](const app::ThemeState &) { ++emitted; });
            // The first choice of Light emits once and stores themeInt 1. The repeat emits nothing
            // more, so the count stays at 1.
            cubit.toggleTheme(AppTheme::Light);
            cubit.toggleTheme(AppTheme::Light); // the theme already shown: nothing changes
            QCOMPARE(emitted, 1);
            QCOMPARE(store->read("ThemeCubit").toObject(), (QJsonObject { { "themeInt", 1 } }));
        }
        // The next start reads the file again.
        auto reopened = toolkit::PersistedStateStore::open(QFileInfo(store->filePath()).absolutePath());
        // A fresh store opened on the same folder acts as the next start. The first cubit was
        // destroyed at the closing brace, so the restored theme can only come from the file.
        toolkit::PersistedStateStore::setInstance(reopened.get());
        app::ThemeCubit restarted;
        QCOMPARE(restarted.currentTheme(), AppTheme::Light);
        // The instance is cleared here as well as in cleanup, because `reopened` is destroyed at
        // the end of this function, before cleanup runs.
        toolkit::PersistedStateStore::setInstance(nullptr);
    }

    // Rows give the theme as its enum value, 0 to 3. The colours are written as lowercase names,
    // the form QColor::name() returns.
    void colours_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dark");
        QTest::newRow("Dark") << 0 << "#1e7169"
                              << "#262625"
                              << "#f2fbf9" << true;
        QTest::newRow("Light") << 1 << "#3baf85"
                               << "#fafafc"
                               << "#1a1a2e" << false;
        QTest::newRow("HighDark") << 2 << "#4cc49b"
                                  << "#2d3251"
                                  << "#f3f5fb" << true;
        QTest::newRow("YellowDark") << 3 << "#b93449"
                                    << "#262625"
                                    << "#ffffff" << true;
    }
    void colours()
    {
        QFETCH(int, theme);
        QFETCH(QString, primary);
        QFETCH(QString, background);
        QFETCH(QString, text);
        QFETCH(bool, dark);
        const app::ThemeData &t = app::kAppThemeData().at(AppTheme(theme));
        QCOMPARE(t.primary.name(), primary);
        QCOMPARE(t.background.name(), background);
        QCOMPARE(t.text.name(), text);
        QCOMPARE(t.dark, dark);
        // Eight text styles in the text colour, in the text family.
        const QList<app::TextStyle> styles = { t.textTheme.displayLarge, t.textTheme.displayMedium,
            t.textTheme.displaySmall, t.textTheme.headlineMedium, t.textTheme.titleLarge,
            t.textTheme.bodyLarge, t.textTheme.bodyMedium, t.textTheme.bodySmall };
        QList<int> sizes;
        for (const auto &s : styles) {
            sizes << s.size;
            QCOMPARE(s.color, t.text);
            // Only the first style of size 24 is bold. `sizes` holds the sizes seen so far, so the
            // count of 24 is 1 at displaySmall and 2 at headlineMedium.
            QCOMPARE(s.bold, s.size == 24 && sizes.count(24) == 1);
        }
        QCOMPARE(sizes, (QList<int> { 64, 32, 24, 24, 20, 16, 14, 12 }));
        QCOMPARE(t.textTheme.family, QString("Open Sans"));
        QCOMPARE(t.buttonText.size, 16);
        // Button text takes the theme's raised-button text colour, not the plain text colour.
        QCOMPARE(t.buttonText.color, t.raisedButtonText);
        QCOMPARE(t.buttonMinHeight, 56);
        QCOMPARE(t.appBarTitle, (app::TextStyle { 16, true, t.text }));
    }

    void missingFamilyFallsBackToASystemFont()
    {
        // An unknown family resolves to the system's general font family rather than to an empty
        // or unknown name.
        QCOMPARE(app::familyOrSystem("No Such Family Here"),
            QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        const QString fonts = qEnvironmentVariable("NORVIND_DATA_DIR") + "/bundle/assets/fonts";
        if (!QDir(fonts).exists())
            QSKIP("The bundle has no fonts folder (tools/setup.sh installs the families).");
        // Asked before the bundled fonts are in, the title family may be the system's; the answer
        // is kept only until the fonts change.
        const QString beforeLoading = app::familyOrSystem(app::kTitleFamily);
        QVERIFY(!beforeLoading.isEmpty());
        // loadBundledFonts returns the families it registered from the folder. The text family
        // must be among them.
        const QStringList families = app::loadBundledFonts(fonts);
        QVERIFY(families.contains("Open Sans"));
        if (!QFile::exists(fonts + "/Cormorant-600.ttf"))
            QSKIP("The title family's merged file Cormorant-600.ttf is missing (tools/setup.sh merges it "
                  "from the font packages).");
        // After loading, the title family resolves to itself. This shows the system answer given
        // before loading was not kept.
        QCOMPARE(app::familyOrSystem(app::kTitleFamily), QString(app::kTitleFamily));
    }

    // Set once, the text family reaches plain texts and the controls without a family of their own.
    void textFamilyIsTheApplicationFont()
    {
        const QString fonts = qEnvironmentVariable("NORVIND_DATA_DIR") + "/bundle/assets/fonts";
        if (!QDir(fonts).exists())
            QSKIP("The bundle has no fonts folder (tools/setup.sh installs the families).");
        app::loadBundledFonts(fonts);
        // Once the text family is the application font, a QML Text, Label and Button that set no
        // family of their own must all report it.
        app::useTextFamilyForTheApplication();
        QCOMPARE(QGuiApplication::font().family(), QString(app::kTextFamily));
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\n"
            "Item { property alias text: t; property alias label: l; property alias button: b\n"
            "Text { id: t; text: 'a' } Label { id: l; text: 'b' } Button { id: b; text: 'c' } }",
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // Each item is reached through the alias of the same name on the root object.
        for (const char *name : { "text", "label", "button" }) {
            const auto *item = root->property(name).value<QObject *>();
            QCOMPARE(item->property("font").value<QFont>().family(), QString(app::kTextFamily));
        }
    }

    // Tinting replaces painted fill and stroke colours with the given colour, including an
    // uppercase one such as #1E7169. A stroke of "none" is left as it is.
    void tintReplacesPaintedColours()
    {
        const QByteArray svg
            = R"(<svg xmlns="http://www.w3.org/2000/svg"><path fill="#000000" stroke="none"/><circle stroke="#1E7169"/></svg>)";
        const QString out = QString::fromUtf8(app::TintedSvgProvider::tint(svg, QColor("#3baf85")));
        QVERIFY(out.contains(R"(fill="#3baf85")"));
        QVERIFY(out.contains(R"(stroke="none")"));
        QVERIFY(out.contains(R"(stroke="#3baf85")"));
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
