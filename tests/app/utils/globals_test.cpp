// The translation pickers of Globals: which translation each interface language shows, and what
// comes when it is missing.
#include "core/locator.h"
#include "records/dictionary/expression.h"
#include "records/dictionary/proverb.h"
#include "utils/globals.h"

#include <plugins/preferences.h>
#include <toolkit/localization.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace norvind;
using namespace norvind::app;

namespace {

// Copies the given translation columns into a row, adds the id 1 and builds the Expression through
// fromSupabase, so each case lists only the columns it is about. A column left out of the map is
// missing, and the pickers treat a missing column differently from an empty one.
std::shared_ptr<Expression> expression(const QVariantMap &texts)
{
    QVariantMap row = texts;
    row.insert(QStringLiteral("id"), 1);
    return Expression::fromSupabase(row);
}

// Runs the first-translation picker on an expression built from the given columns. The picker
// reads the locale when it is called, so a test sets the preference before calling this.
QString first(const QVariantMap &texts)
{
    return Globals::getLocaleLanguageTranslation(*expression(texts));
}

} // namespace

// Each test sets or clears the "locale" preference and, where it matters, the snack bar host's
// mounted state. It then checks which translation a picker returns for the same record.
class GlobalsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Each of the four languages listed in the settings below gets a file holding an empty
        // JSON object. The file goes in the folder those settings name, so Localization can start
        // with any of them.
        for (const char *code : { "en", "fr", "ru", "no" }) {
            QFile f(dir_.filePath(QString::fromLatin1(code) + QStringLiteral(".json")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{}");
        }
        // The preference store lives in the temporary folder. The locator is emptied first, so the
        // store registered here is the only PreferenceStore the pickers can find.
        prefs_ = std::make_unique<plugins::PreferenceStore>(dir_.filePath(QStringLiteral("prefs.json")));
        locator.reset();
        locator.registerSingleton<plugins::PreferenceStore>(prefs_.get());
        localization_ = std::make_unique<toolkit::Localization>(
            toolkit::Localization::Settings { { "en", "fr", "ru", "no" }, "ru", dir_.path() });
        // The interface language starts as French. withoutPreferenceTheInterfaceLanguageDecides
        // depends on this to tell the interface language apart from the English it gets while no
        // host is mounted.
        localization_->start(QStringLiteral("fr"), QStringLiteral("fr_FR"));
        toolkit::Localization::setInstance(localization_.get());
    }

    void cleanupTestCase()
    {
        // The global instance and the locator are cleared before the members they point at are
        // destroyed with the test object.
        toolkit::Localization::setInstance(nullptr);
        locator.reset();
    }

    // QTest runs this before each test function and each data row. Every case therefore starts
    // with no stored locale and an unmounted host, whatever the previous one left.
    void init()
    {
        prefs_->remove(QStringLiteral("locale"));
        Globals::instance().scaffoldMessengerKey()->setMounted(false);
    }

    // The rows trace each locale's order. English takes translation_en, then the unsuffixed
    // Russian column, then "", and French is never a fallback. French takes translation_fr, then
    // Russian, then "", skipping English. Russian takes the unsuffixed column. "no" takes Russian,
    // then English, then "".
    void expressionPickers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariantMap>("texts");
        QTest::addColumn<QString>("expected");
        const QVariantMap all { { "translation", QStringLiteral("ru") },
            { "translation_en", QStringLiteral("en") }, { "translation_fr", QStringLiteral("fr") } };
        const QVariantMap noRu { { "translation_en", QStringLiteral("en") },
            { "translation_fr", QStringLiteral("fr") } };
        const QVariantMap ruOnly { { "translation", QStringLiteral("ru") } };
        const QVariantMap frOnly { { "translation_fr", QStringLiteral("fr") } };
        QTest::newRow("en") << "en" << all << "en";
        QTest::newRow("en without English") << "en" << ruOnly << "ru";
        QTest::newRow("en without English or Russian") << "en" << frOnly << "";
        QTest::newRow("fr") << "fr" << all << "fr";
        QTest::newRow("fr without French") << "fr" << ruOnly << "ru";
        QTest::newRow("fr without French or Russian")
            << "fr" << QVariantMap { { "translation_en", QStringLiteral("en") } } << "";
        QTest::newRow("ru") << "ru" << all << "ru";
        // With all three columns present, the "no" locale still gets the Russian text, not the
        // English one.
        QTest::newRow("no") << "no" << all << "ru";
        QTest::newRow("no without Russian") << "no" << noRu << "en";
        QTest::newRow("no without Russian or English") << "no" << frOnly << "";
        // An empty translation is a translation: only a missing one falls through.
        QTest::newRow("empty English")
            << "en"
            << QVariantMap { { "translation_en", QString("") }, { "translation", QStringLiteral("ru") } }
            << "";
    }
    void expressionPickers()
    {
        QFETCH(QString, locale);
        QFETCH(QVariantMap, texts);
        QFETCH(QString, expected);
        prefs_->setString(QStringLiteral("locale"), locale);
        QCOMPARE(first(texts), expected);
    }

    void secondAndThirdTranslations()
    {
        prefs_->setString(QStringLiteral("locale"), QStringLiteral("no"));
        const auto e = expression(
            { { "translation2", QStringLiteral("ru2") }, { "translation_en2", QStringLiteral("en2") },
                { "translation_en3", QStringLiteral("en3") }, { "translation_fr3", QStringLiteral("fr3") } });
        // Under "no" the first picker finds neither the unsuffixed column nor translation_en and
        // returns "". The numbered columns translation2 and translation_en2 never stand in for the
        // first translation.
        QCOMPARE(Globals::getLocaleLanguageTranslation(*e), QString(""));
        QCOMPARE(Globals::getLocaleLanguageTranslation2(*e), QStringLiteral("ru2"));
        // No translation3 column exists, so "no" falls through to translation_en3, following the
        // same Russian-then-English order as the first picker.
        QCOMPARE(Globals::getLocaleLanguageTranslation3(*e), QStringLiteral("en3"));
        prefs_->setString(QStringLiteral("locale"), QStringLiteral("fr"));
        // There is no translation_fr2, so French falls back to the Russian second translation. The
        // French third translation does exist and is taken.
        QCOMPARE(Globals::getLocaleLanguageTranslation2(*e), QStringLiteral("ru2"));
        QCOMPARE(Globals::getLocaleLanguageTranslation3(*e), QStringLiteral("fr3"));
        prefs_->setString(QStringLiteral("locale"), QStringLiteral("en"));
        QCOMPARE(Globals::getLocaleLanguageTranslation2(*e), QStringLiteral("en2"));
        QCOMPARE(Globals::getLocaleLanguageTranslation3(*e), QStringLiteral("en3"));
    }

    void proverbPicker()
    {
        // As the results below show, the third argument is the Russian text, the fourth the
        // English one (absent here) and the fifth the French one.
        const Proverb p(1, QStringLiteral("kic"), QStringLiteral("ru"), std::nullopt, QStringLiteral("fr"));
        prefs_->setString(QStringLiteral("locale"), QStringLiteral("fr"));
        QCOMPARE(
            Globals::getLocaleProverbLanguageTranslation(p), std::optional<QString>(QStringLiteral("fr")));
        prefs_->setString(QStringLiteral("locale"), QStringLiteral("no"));
        QCOMPARE(
            Globals::getLocaleProverbLanguageTranslation(p), std::optional<QString>(QStringLiteral("ru")));
        // No second choice: a missing English translation gives none, not the Russian one.
        prefs_->setString(QStringLiteral("locale"), QStringLiteral("en"));
        QCOMPARE(Globals::getLocaleProverbLanguageTranslation(p), std::nullopt);
    }

    void withoutPreferenceTheInterfaceLanguageDecides()
    {
        // init has removed the stored locale, so only the host's mounted state and the interface
        // language decide which text comes back.
        const Proverb p(
            1, QStringLiteral("kic"), QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("fr"));
        // No host mounted yet: English.
        QCOMPARE(
            Globals::getLocaleProverbLanguageTranslation(p), std::optional<QString>(QStringLiteral("en")));
        // Once the host is mounted, the French interface language started in initTestCase decides,
        // for proverbs and expressions alike.
        Globals::instance().scaffoldMessengerKey()->setMounted(true);
        QCOMPARE(
            Globals::getLocaleProverbLanguageTranslation(p), std::optional<QString>(QStringLiteral("fr")));
        QCOMPARE(
            first({ { "translation", QStringLiteral("ru") }, { "translation_fr", QStringLiteral("fr") } }),
            QStringLiteral("fr"));
    }

private:
    // Holds the language files and the preference file, and is removed when the test object is
    // destroyed.
    QTemporaryDir dir_;
    std::unique_ptr<plugins::PreferenceStore> prefs_;
    std::unique_ptr<toolkit::Localization> localization_;
};

QTEST_GUILESS_MAIN(GlobalsTest)
#include "globals_test.moc"
