// The proverb card's entry: the translation of the interface language (none: the proverb alone), the
// share text, and saving through the shared favourite helper (type 4): at once, undone when the
// callable fails, nothing without a signed-in user.
#include "core/locator.h"
#include "dictionnaries/proverbs_telvar/widgets/proverb_entry.h"
#include "support/fake_favourite_callables.h"
#include "utils/globals.h"

#include <plugins/preferences.h>

#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using namespace norvind::app;

namespace {

// A proverb with id 7 and only Russian and English translations, so a French interface finds no
// translation.
std::shared_ptr<Proverb> proverb()
{
    return Proverb::fromSupabase(
        { { QStringLiteral("id"), 7 }, { QStringLiteral("kic"), QString::fromUtf8("Кица") },
            { QStringLiteral("translation_ru"), QString::fromUtf8("Пословица") },
            { QStringLiteral("translation_en"), QStringLiteral("Proverb") } });
}

} // namespace

// The preference store lives in a temporary directory for the whole run and is registered with the
// locator. The entry follows the "locale" key of that store when it picks a translation.
class ProverbEntryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<plugins::PreferenceStore> prefs;
    testing::FakeFavouriteCallables callables;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        prefs = std::make_unique<plugins::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        locator.reset();
        locator.registerSingleton<plugins::PreferenceStore>(prefs.get());
    }
    void cleanupTestCase() { locator.reset(); }
    void init()
    {
        // Each test starts with no favourites, a signed-in user whose email appears in the
        // callable log, and freshly installed fake callables.
        Globals::setUserFavourites(UserFavourites::empty());
        session().signedInUser = SessionUser { QStringLiteral("uid"), QStringLiteral("a@b.c"), {}, {} };
        callables.install();
    }

    void translationAndShareText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("translation");
        QTest::newRow("en") << "en"
                            << "Proverb";
        QTest::newRow("ru") << "ru" << QString::fromUtf8("Пословица");
        // With no translation the share text still keeps both separators: "Кица", two newlines,
        // nothing, then two more newlines.
        QTest::newRow("fr: none") << "fr" << QString();
    }
    void translationAndShareText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, translation);
        prefs->setString(QStringLiteral("locale"), locale);
        ProverbEntry entry(proverb());
        QCOMPARE(entry.translation(), translation);
        QCOMPARE(entry.shareText(), QString::fromUtf8("Кица") + "\n\n" + translation + "\n\n");
    }

    void savingAndRemoving()
    {
        // save() marks the card saved and adds the favourite before the callable answers. The
        // logged call carries the email, the type 4 and the id 7.
        auto p = proverb();
        ProverbEntry entry(p);
        QVERIFY(!entry.isSaved());
        QVERIFY(entry.save());
        QVERIFY(entry.isSaved());
        QVERIFY(Globals::userFavourites().isInFavourites(FavouriteType::proverb, QStringLiteral("7")));
        QCOMPARE(callables.calls, QStringList { QStringLiteral("save a@b.c 4 7") });
        callables.open(true);
        // A card drawn later finds it saved; its removal fails on the server and is undone.
        p->isSaved = false;
        ProverbEntry later(p);
        QVERIFY(later.isSaved());
        callables.install();
        QVERIFY(later.remove());
        QVERIFY(!entry.isSaved());
        callables.open(false);
        QVERIFY(entry.isSaved());
        QVERIFY(Globals::userFavourites().isInFavourites(FavouriteType::proverb, QStringLiteral("7")));
    }

    void nothingWithoutASignedInUser()
    {
        // Without a signed-in user, save() returns false, nothing is marked and no callable is
        // called.
        session().signedInUser.reset();
        ProverbEntry entry(proverb());
        QVERIFY(!entry.save());
        QVERIFY(!entry.isSaved());
        QVERIFY(callables.calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ProverbEntryTest)
#include "proverb_entry_test.moc"
