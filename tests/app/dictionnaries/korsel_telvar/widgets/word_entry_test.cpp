// What the word views show and do: details with and without a search text, the save and the
// confirmed removal of a favourite (undone when the callable fails), shared saved state, and the
// list model that keeps its rows when a page is appended.
#include "dictionnaries/korsel_telvar/widgets/word_entry.h"
#include "records/dictionary/custom_word.h"
#include "records/dictionary/korven_word.h"
#include "records/dictionary/selmir_word.h"
#include "support/fake_favourite_callables.h"
#include "utils/globals.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace norvind::app;

namespace {

std::shared_ptr<KorvenWord> korven(qint64 id, const QString &translation)
{
    return std::make_shared<KorvenWord>(
        id, QStringLiteral("w"), QStringLiteral("w"), translation, std::nullopt, QStringLiteral("w"), false);
}

} // namespace

class WordEntryTest : public QObject {
    Q_OBJECT

    norvind::testing::FakeFavouriteCallables gate;
    QStringList &calls = gate.calls;

private Q_SLOTS:
    void init()
    {
        gate.install();
        Globals::setUserFavourites(UserFavourites::empty());
        session().signedInUser = SessionUser { QStringLiteral("uid"), QStringLiteral("a@b.c"), {}, {} };
    }

    void korvenDetails()
    {
        auto w = korven(1, QString::fromUtf8("<i>сущ.</i> молоко\u0301, Молоко"));
        WordEntry e(w);
        // No search text: the translation as its own HTML.
        QCOMPARE(e.details(QString()), w->translation);
        // A search text: markup blanked, the stressed form in bold wherever it occurs, case ignored.
        QCOMPARE(e.details(QString::fromUtf8("молоко")),
            QString::fromUtf8(" сущ.  <span style=\"font-weight:700\">молоко\u0301,</span> Молоко"));
        // No token holds the term: the term itself, case ignored.
        auto plain = korven(2, QString::fromUtf8("Дом и дом"));
        QCOMPARE(WordEntry(plain).details(QString::fromUtf8("дом")),
            QString::fromUtf8("<span style=\"font-weight:700\">Дом</span> и "
                              "<span style=\"font-weight:700\">дом</span>"));
    }

    void selmirAndCustomDetails()
    {
        auto bare = std::make_shared<SelmirWord>(1, QStringLiteral("w"), QStringLiteral("t"), std::nullopt,
            std::nullopt, QStringLiteral("w"), false);
        QCOMPARE(WordEntry(bare).details(QString()), QStringLiteral("t"));
        auto full = std::make_shared<SelmirWord>(2, QStringLiteral("w"), QStringLiteral("t"),
            QStringLiteral("p"), QStringLiteral("e"), QStringLiteral("w"), false);
        QCOMPARE(WordEntry(full).details(QString()), QStringLiteral("t<br>plural: p<br>examples:<br><br>e"));
        // The palochka rule on the search text: "l" highlights "Ӏ".
        auto custom = std::make_shared<CustomWord>(
            3, QStringLiteral("w"), QString::fromUtf8("дӀа"), QStringLiteral("w"), false);
        QCOMPARE(WordEntry(custom).details(QString::fromUtf8("дl")),
            QString::fromUtf8("<span style=\"font-weight:700\">дӀ</span>а"));
        QCOMPARE(WordEntry(custom).kind(), WordEntry::Kind::Custom);
        QCOMPARE(WordEntry(custom).favouriteType(), 6);
        QCOMPARE(WordEntry(full).favouriteType(), 2);
    }

    void saveChangesEveryViewAtOnce()
    {
        auto w = korven(7, QStringLiteral("t"));
        WordEntry a(w), b(w);
        QSignalSpy spyB(&b, &WordEntry::isSavedChanged);
        QVERIFY(a.save());
        QVERIFY(b.isSaved());
        QCOMPARE(spyB.count(), 1);
        QVERIFY(Globals::userFavourites().isInFavourites(1, QStringLiteral("7")));
        QCOMPARE(calls, QStringList { QStringLiteral("save a@b.c 1 7") });
        gate.open(true);
        QVERIFY(b.isSaved());
    }

    void aFailedCallUndoesTheChange_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("save") << true;
        QTest::newRow("removal") << false;
    }
    void aFailedCallUndoesTheChange()
    {
        QFETCH(bool, saving);
        auto w = korven(8, QStringLiteral("t"));
        if (!saving) {
            w->changeIsSaved(true);
            Globals::userFavourites().addFavourite(1, QStringLiteral("8"));
        }
        WordEntry e(w);
        QVERIFY(saving ? e.save() : e.remove());
        QCOMPARE(e.isSaved(), saving); // at once
        gate.open(false);
        QCOMPARE(e.isSaved(), !saving);
        QCOMPARE(Globals::userFavourites().isInFavourites(1, QStringLiteral("8")), !saving);
    }

    void withoutAnEmailNothingChanges()
    {
        session().signedInUser = SessionUser { QStringLiteral("uid"), QString(), {}, {} };
        auto w = korven(9, QStringLiteral("t"));
        WordEntry e(w);
        QVERIFY(!e.save());
        session().signedInUser.reset();
        QVERIFY(!e.save());
        QVERIFY(!e.isSaved());
        QVERIFY(calls.isEmpty());
    }

    void theListModelAppendsPages()
    {
        WordListModel model;
        QAbstractItemModelTester tester(&model);
        QList<WordPtr> page { korven(1, {}), korven(2, {}) };
        model.setWords(page);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QObject *first = model.entryAt(0);
        model.setWords(page + QList<WordPtr> { korven(3, {}) });
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model.entryAt(0), first); // rows kept
        QCOMPARE(model.count(), 3);
        model.setWords({ korven(4, {}) });
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.count(), 1);
    }
};

QTEST_GUILESS_MAIN(WordEntryTest)
#include "word_entry_test.moc"
