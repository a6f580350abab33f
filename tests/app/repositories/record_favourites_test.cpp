// Saving and removing the favourite of any savable record: the local change at once, the callable
// with the user's address, the type and the id, a failed call taken back, and nothing without a
// signed-in user with an address.
#include "records/dictionary/expression.h"
#include "records/dictionary/korven_word.h"
#include "records/dictionary/proverb.h"
#include "repositories/record_favourites.h"
#include "support/fake_favourite_callables.h"
#include "utils/globals.h"

#include <QTest>

using namespace norvind::app;

namespace {

// Builds a record of the given type with id 8, matching the "8" passed to save and remove; any
// type other than expression and proverb gives a KorvenWord.
std::shared_ptr<SavableRecord> record(int type)
{
    switch (type) {
    case FavouriteType::expression: {
        auto e = std::make_shared<Expression>();
        e->id = 8;
        return e;
    }
    case FavouriteType::proverb:
        return std::make_shared<Proverb>(8, QStringLiteral("k"), std::nullopt, std::nullopt, std::nullopt);
    default:
        return std::make_shared<KorvenWord>(8, QStringLiteral("w"), QStringLiteral("w"), QStringLiteral("t"),
            std::nullopt, QStringLiteral("w"), false);
    }
}

} // namespace

class RecordFavouritesTest : public QObject {
    Q_OBJECT

    norvind::testing::FakeFavouriteCallables gate;
    // calls refers to the list kept by the fake callables, which records each call as "<kind>
    // <address> <type> <id>".
    QStringList &calls = gate.calls;

    bool saved(int type) const { return Globals::userFavourites().isInFavourites(type, QStringLiteral("8")); }

private Q_SLOTS:
    void init()
    {
        gate.install();
        Globals::setUserFavourites(UserFavourites::empty());
        session().signedInUser = SessionUser { QStringLiteral("uid"), QStringLiteral("a@b.c"), {}, {} };
    }

    void saveAndRemoval_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("word") << FavouriteType::korvenWord;
        QTest::newRow("expression") << FavouriteType::expression;
        QTest::newRow("proverb") << FavouriteType::proverb;
    }
    // Saving changes the record and the global favourites, and notifies the listener once, before
    // the call is answered. Answering with success keeps the change, and both calls reach the fake
    // callables with the user's address, the type and the id.
    void saveAndRemoval()
    {
        QFETCH(int, type);
        auto r = record(type);
        int told = 0;
        auto sub = r->addListener([&told] { ++told; });
        QVERIFY(RecordFavourites::save(r, type, QStringLiteral("8")));
        QVERIFY(r->isSaved); // at once, before the call ends
        QVERIFY(saved(type));
        QCOMPARE(told, 1);
        gate.open(true);
        QVERIFY(r->isSaved);
        QVERIFY(RecordFavourites::remove(r, type, QStringLiteral("8")));
        QVERIFY(!r->isSaved);
        QVERIFY(!saved(type));
        QCOMPARE(calls,
            (QStringList { QStringLiteral("save a@b.c %1 8").arg(type),
                QStringLiteral("unsave a@b.c %1 8").arg(type) }));
    }

    void aFailedCallIsUndone_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("save") << true << false;
        QTest::newRow("removal") << false << false;
        QTest::newRow("save failing at once") << true << true;
        QTest::newRow("removal failing at once") << false << true;
    }
    // Before a failed call is answered, the record shows the optimistic state; after the failure
    // it is back to where it started. In the rows that fail at once, the gate's answerAtOnce is
    // set to false and the test never opens the gate, yet the change is already undone when save
    // or remove returns.
    void aFailedCallIsUndone()
    {
        QFETCH(bool, saving);
        QFETCH(bool, atOnce);
        const int type = FavouriteType::expression;
        auto r = record(type);
        // A removal needs a record that is already saved, both on the record and in the global
        // favourites.
        if (!saving) {
            r->changeIsSaved(true);
            Globals::userFavourites().addFavourite(type, QStringLiteral("8"));
        }
        if (atOnce)
            gate.answerAtOnce = false;
        QVERIFY(saving ? RecordFavourites::save(r, type, QStringLiteral("8"))
                       : RecordFavourites::remove(r, type, QStringLiteral("8")));
        if (!atOnce) {
            QCOMPARE(r->isSaved, saving);
            gate.open(false);
        }
        QCOMPARE(r->isSaved, !saving);
        QCOMPARE(saved(type), !saving);
    }

    void nothingWithoutAUserAddress_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("no address") << true;
    }
    // With no user, or with a user who has no address, canChange is false. save and remove then
    // return false, leave the record and the favourites unchanged, and make no call.
    void nothingWithoutAUserAddress()
    {
        QFETCH(bool, signedIn);
        if (signedIn)
            session().signedInUser = SessionUser { QStringLiteral("uid"), QString(), {}, {} };
        else
            session().signedInUser.reset();
        auto r = record(FavouriteType::proverb);
        QVERIFY(!RecordFavourites::canChange());
        QVERIFY(!RecordFavourites::save(r, FavouriteType::proverb, QStringLiteral("8")));
        QVERIFY(!r->isSaved);
        QVERIFY(!saved(FavouriteType::proverb));
        r->changeIsSaved(true);
        QVERIFY(!RecordFavourites::remove(r, FavouriteType::proverb, QStringLiteral("8")));
        QVERIFY(r->isSaved);
        QVERIFY(calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(RecordFavouritesTest)
#include "record_favourites_test.moc"
