// The cards of the day: the texts an expression card shows, and the cards made from the documents
// of the day (two, one, none, one that cannot be read, a failed read, documents written after the
// cards showed).
#include "core/locator.h"
#include "home/daily_cards.h"
#include "support/repository_test_setup.h"

#include <firebase/store_hooks.h>
#include <plugins/preferences.h>

#include <QMetaEnum>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using namespace norvind::app;

namespace {

using Fields = QVariantMap;

// Set only by aFailedReadShowsTheFailure, which turns it back off at its end. While it is true,
// accessRule turns away every request whose path starts with dailyNotifications, so DailyCards
// sees its reads fail.
std::atomic<bool> refuseReads = false;

// Installed on the embedded store in initTestCase. It returns false only when refuseReads is set
// and the path is under dailyNotifications, so the other collections stay reachable even while
// reads of the day's documents are refused.
bool accessRule(const firebase::AccessRequest &r)
{
    return !(refuseReads && r.path.startsWith(QLatin1String("dailyNotifications")));
}

// Builds a one-character string from the code point shown. The expression rows put it into words,
// translations and synonyms, where the texts are expected to show it as a Latin l.
QString palochka()
{
    return QString(QChar(0x04C0));
}

// Flattens each tag map to "kind:text" so a whole tag list compares as one QStringList. For
// example, a tag whose kind is syn and whose text is sl gives "syn:sl".
QStringList tagTexts(const DailyExpressionTexts &t)
{
    QStringList out;
    for (const QVariant &tag : t.tags)
        out << tag.toMap().value("kind").toString() + ":" + tag.toMap().value("text").toString();
    return out;
}

} // namespace

// Works on the shared embedded store, with "ru" as the locale preference. Each test rewrites the
// dailyNotifications collection through setDocuments and then builds its own DailyCards, so no
// cards carry over between tests.
class DailyCardsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Registered with the locator as a raw pointer. cleanupTestCase resets the locator before this
    // member is destroyed with the test object.
    std::unique_ptr<plugins::PreferenceStore> prefs;

    firebase::FirebaseFirestore store() { return testing::embeddedStore().admin(); }
    // Replaces the whole collection. It first deletes every document already there, then writes
    // the given ones, waiting on each call. The store therefore holds exactly docs before the test
    // reloads, and an empty list leaves the collection empty.
    void setDocuments(const QList<QPair<QString, QVariantMap>> &docs)
    {
        const auto old = testing::wait(store().collection(QStringLiteral("dailyNotifications")).get()).docs();
        for (const auto &doc : old)
            testing::wait(store().doc(QStringLiteral("dailyNotifications/") + doc.id()).remove());
        for (const auto &[id, data] : docs)
            testing::wait(store().doc(QStringLiteral("dailyNotifications/") + id).set(data));
    }
    // Gives each card's kind as its enum key in lower case, in the order of cards(). Lowering the
    // key keeps the comparisons free of the key's spelling case.
    static QStringList kinds(DailyCards &cards)
    {
        QStringList out;
        for (const DailyCard *card : cards.cards())
            out << QString::fromLatin1(QMetaEnum::fromType<DailyCard::Kind>().valueToKey(int(card->kind())))
                       .toLower();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        prefs = std::make_unique<plugins::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        prefs->setString(QStringLiteral("locale"), QStringLiteral("ru"));
        // Drops registrations made before this test case, so the locator holds only the preference
        // store registered next.
        locator.reset();
        locator.registerSingleton<plugins::PreferenceStore>(prefs.get());
        testing::embeddedStore();
        // The rule stays on for the whole test case. cleanupTestCase removes it by setting an
        // empty function before the store is released.
        firebase::setAccessRule(testing::embeddedStore(), accessRule);
    }
    void cleanupTestCase()
    {
        firebase::setAccessRule(testing::embeddedStore(), {});
        locator.reset();
        testing::releaseStore();
    }

    void expressionTexts_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("shown"); // translation|labelled|full|t2|e2|t3|e3
        QTest::newRow("translation only: centred") << Fields { { "translation", "t" } } << true << false
                                                   << QStringList { "t", "", "", "", "", "", "" };
        // "/n" in the input is a line marker. It is expected to become an empty line, so "a/nb"
        // shows as "a", a blank line, then "b" under the example label.
        QTest::newRow("an example, no second translation: under its label")
            << Fields { { "translation", "t" }, { "example", "a/nb" } } << false << false
            << QStringList { "t", "a\n\nb", "", "", "", "", "" };
        // With second and third senses the card is full: the example moves to fullExample and
        // labelledExample stays empty. "2. two" is kept as written rather than numbered twice.
        // "3.three 2." gains a space after its leading number while the trailing "2." stays.
        // example3 keeps its "/n" as written.
        QTest::newRow("full: the example at the top, senses numbered once")
            << Fields { { "translation", "t" }, { "example", "e" }, { "translation2", "2. two" },
                   { "translation3", "3.three 2." }, { "example2", "x" }, { "example3", "y/nz" } }
            << false << true << QStringList { "t", "", "e", "2. two", "x", "3. three 2.", "y/nz" };
        // "2.5" inside the text is not read as a sense number, so the "2. " prefix is still added
        // in front of it.
        QTest::newRow("a sense number inside the text stays")
            << Fields { { "translation", "t" }, { "translation2", "about 2.5 km" } } << false << false
            << QStringList { "t", "", "", "2. about 2.5 km", "", "", "" };
        QTest::newRow("palochka as l, line markers as empty lines")
            << Fields { { "translation", palochka() + "a/nb" + QChar(0x04CF) } } << true << false
            << QStringList { "la\n\nbl", "", "", "", "", "", "" };
    }
    void expressionTexts()
    {
        QFETCH(Fields, fields);
        QFETCH(bool, centred);
        QFETCH(bool, full);
        QFETCH(QStringList, shown);
        // Every row gets the same word, so only the listed fields vary. The next line dereferences
        // fromJson's result, so the rows depend on the record reading.
        fields.insert(QStringLiteral("word"), QStringLiteral("W"));
        const DailyExpressionTexts t = daily_texts::expression(*Expression::fromJson(fields));
        QCOMPARE(t.centred, centred);
        QCOMPARE(t.full, full);
        QCOMPARE(QStringList({ t.translation, t.labelledExample, t.fullExample, t.translation2, t.example2,
                     t.translation3, t.example3 }),
            shown);
    }

    void tagsAndWord()
    {
        const auto e
            = Expression::fromJson({ { "word", palochka() + "аьржа (й, д, б)" }, { "translation", "t" },
                { "synonym", "s" + palochka() }, { "synonym2", "never read" }, { "antonym", "a" } });
        const DailyExpressionTexts t = daily_texts::expression(*e);
        QCOMPARE(tagTexts(t), QStringList({ "syn:sl", "ant:a" }));
        QCOMPARE(t.word, e->replaceSpecialCharacters());
    }

    void theCardsOfTheDay()
    {
        setDocuments({ { "expression", { { "word", "Салам" }, { "translation", "Привет" }, { "id", 3 } } },
            { "proverb", { { "title", "Кица" }, { "content", "Пословица" } } } });
        DailyCards cards;
        // A new DailyCards reports Loading before any reload.
        QCOMPARE(cards.status(), DailyCards::Status::Loading);
        cards.reload();
        // The read answers asynchronously, so the test polls until the status turns Loaded.
        QTRY_COMPARE(cards.status(), DailyCards::Status::Loaded);
        // The cards are expected in the order expression, then proverb.
        QCOMPARE(kinds(cards), QStringList({ "expression", "proverb" }));
        QCOMPARE(cards.cards().at(0)->word(), QStringLiteral("Салам"));
        QVERIFY(cards.cards().at(0)->expression());
        QCOMPARE(cards.cards().at(1)->proverb(), QStringLiteral("Кица"));
        QCOMPARE(cards.cards().at(1)->proverbTranslation(), QStringLiteral("Пословица"));
        // Only the expression card carries an expression record; the proverb card gives null.
        QVERIFY(!cards.cards().at(1)->expression());

        setDocuments({ { "proverb", { { "title", "Кица" } } } });
        cards.reload();
        QTRY_COMPARE(kinds(cards), QStringList({ "proverb" }));

        // An empty collection still ends as Loaded with no cards, not as Failed.
        setDocuments({});
        cards.reload();
        QTRY_COMPARE(kinds(cards), QStringList());
        QCOMPARE(cards.status(), DailyCards::Status::Loaded);
    }

    // The first start of a day: the hub shows before the backend has chosen the day's documents;
    // they show when written, without another reload.
    void theDaysCardsShowWhenTheyAppear()
    {
        setDocuments({});
        DailyCards cards;
        cards.reload();
        QTRY_COMPARE(cards.status(), DailyCards::Status::Loaded);
        QCOMPARE(kinds(cards), QStringList());
        // No reload follows this write. The QTRY below passes only if the cards follow changes to
        // the documents after the first answer.
        setDocuments({ { "expression", { { "word", "Салам" }, { "translation", "Привет" }, { "id", 3 } } },
            { "proverb", { { "title", "Кица" }, { "content", "Пословица" } } } });
        QTRY_COMPARE(kinds(cards), QStringList({ "expression", "proverb" }));
        QCOMPARE(cards.cards().at(0)->word(), QStringLiteral("Салам"));
    }

    // A document its record cannot read fails in its own card; the other card still shows.
    void anUnreadableDocumentFailsAlone()
    {
        // The expression lacks its word, so its record cannot be read. It is expected to stay in
        // its place as an "unreadable" card beside the readable proverb.
        setDocuments(
            { { "expression", { { "translation", "no word" } } }, { "proverb", { { "title", "Кица" } } } });
        DailyCards cards;
        cards.reload();
        QTRY_COMPARE(cards.status(), DailyCards::Status::Loaded);
        QCOMPARE(kinds(cards), QStringList({ "unreadable", "proverb" }));
    }

    void aFailedReadShowsTheFailure()
    {
        setDocuments({ { "proverb", { { "title", "Кица" } } } });
        DailyCards cards;
        cards.reload();
        QTRY_COMPARE(kinds(cards), QStringList({ "proverb" }));
        refuseReads = true;
        cards.reload();
        // With reads refused, the reload ends as Failed.
        QTRY_COMPARE(cards.status(), DailyCards::Status::Failed);
        // The proverb card from the earlier successful read is dropped rather than kept.
        QVERIFY(cards.cards().isEmpty());
        // Turned off so the tests after this one read the documents again.
        refuseReads = false;
    }

    // Only the latest read's answer is shown.
    void aLateAnswerOfAnOlderReadIsDropped()
    {
        setDocuments({ { "proverb", { { "title", "Кица" } } } });
        DailyCards cards;
        QSignalSpy changed(&cards, &DailyCards::changed);
        // Two reloads back to back. Only the second read's answer should reach the cards.
        cards.reload();
        cards.reload();
        QTRY_COMPARE(cards.status(), DailyCards::Status::Loaded);
        // Leaves time for the first read's answer to arrive late. If that answer were not dropped,
        // it would emit changed a second time.
        QTest::qWait(100);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(DailyCardsTest)
#include "daily_cards_test.moc"
