// The search field's debounce: two or more units search after the quiet interval, one unit sends
// nothing, every change restarts the wait, an empty field cancels at once; and the query
// normalisation.
#include "dictionnaries/korsel_telvar/screen/search_debouncer.h"

#include <QSignalSpy>
#include <QTest>

using norvind::app::SearchDebouncer;

// Each test makes its own debouncer and, except the default check, shortens its interval, so that
// QTRY waits only tens of milliseconds.
class SearchDebouncerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalise_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // A Cyrillic letter in the text turns each of "1", "l", "|" and "I" into a palochka,
        // giving four palochkas followed by "а".
        QTest::newRow("palochka look-alikes in a Cyrillic text")
            << QString::fromUtf8("1l|Iа") << QString::fromUtf8("ӀӀӀӀа");
        QTest::newRow("spaces removed") << QString::fromUtf8("дӀа  ла") << QString::fromUtf8("дӀала");
        // With no Cyrillic letter, only the blanks are removed and the look-alikes stay Latin.
        QTest::newRow("a Latin text stays Latin") << QStringLiteral("lait I") << QStringLiteral("laitI");
        // The typed palochka alone makes the text count as Cyrillic, so the "l" after it is
        // converted.
        QTest::newRow("a typed palochka counts as Cyrillic")
            << QString::fromUtf8("Ӏl") << QString::fromUtf8("ӀӀ");
        QTest::newRow("case kept") << QString::fromUtf8("Дош") << QString::fromUtf8("Дош");
    }
    void normalise()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(SearchDebouncer::normaliseQuery(in), out);
    }

    void defaultIntervalIs350() { QCOMPARE(SearchDebouncer().interval(), 350); }

    void searchesAfterTheQuietInterval()
    {
        SearchDebouncer d;
        d.setInterval(40);
        QSignalSpy search(&d, &SearchDebouncer::search);
        QSignalSpy cancel(&d, &SearchDebouncer::cancelSearch);
        d.onSearchChanged(QString::fromUtf8("д"));
        // One character is below the two-unit minimum, so no wait starts.
        QVERIFY(!d.isPending()); // one unit: nothing
        d.onSearchChanged(QString::fromUtf8("до"));
        QVERIFY(d.isPending());
        // QTRY runs the event loop until the 40 ms timer has fired.
        QTRY_COMPARE(search.count(), 1);
        QCOMPARE(search.at(0).at(0).toString(), QString::fromUtf8("до"));
        QCOMPARE(cancel.count(), 0);
    }

    void everyChangeRestartsTheWait()
    {
        SearchDebouncer d;
        d.setInterval(60);
        QSignalSpy search(&d, &SearchDebouncer::search);
        d.onSearchChanged(QString::fromUtf8("до"));
        d.onSearchChanged(QString::fromUtf8("дош"));
        // The same text again still restarts the wait, yet only one search follows.
        d.onSearchChanged(QString::fromUtf8("дош")); // a caret move
        QTRY_COMPARE(search.count(), 1);
        QCOMPARE(search.at(0).at(0).toString(), QString::fromUtf8("дош"));
        QVERIFY(!d.isPending()); // no second search to come
    }

    void clearingCancelsAtOnceAndSearchesNothing()
    {
        SearchDebouncer d;
        d.setInterval(40);
        QSignalSpy search(&d, &SearchDebouncer::search);
        QSignalSpy cancel(&d, &SearchDebouncer::cancelSearch);
        d.onSearchChanged(QString::fromUtf8("до"));
        // Emptying the field emits cancelSearch at once and stops the pending wait.
        d.onSearchChanged(QString());
        QCOMPARE(cancel.count(), 1);
        QVERIFY(!d.isPending()); // no search to come
        QCOMPARE(search.count(), 0);
    }

    void goingDownToOneUnitStopsThePendingSearch()
    {
        SearchDebouncer d;
        d.setInterval(40);
        QSignalSpy search(&d, &SearchDebouncer::search);
        QSignalSpy cancel(&d, &SearchDebouncer::cancelSearch);
        d.onSearchChanged(QString::fromUtf8("до"));
        // Dropping to one unit stops the wait without a cancel, so the previous result stays
        // shown.
        d.onSearchChanged(QString::fromUtf8("д"));
        QVERIFY(!d.isPending()); // no search to come
        QCOMPARE(search.count(), 0);
        QCOMPARE(cancel.count(), 0); // the last result stays
    }
};

QTEST_GUILESS_MAIN(SearchDebouncerTest)
#include "search_debouncer_test.moc"
