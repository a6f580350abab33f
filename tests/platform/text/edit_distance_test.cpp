#include <text/edit_distance.h>

#include <QTest>

using norvind::text::editDistance;

class EditDistanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countsCodePointsAndStopsAtTheLimit_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << "дош"
                               << "дош" << 2 << 0;
        QTest::newRow("substitution") << "дош"
                                      << "даш" << 2 << 1;
        QTest::newRow("transposition") << "дош"
                                       << "дшо" << 2 << 2;
        QTest::newRow("beyond the limit") << "дош"
                                          << "хьалха" << 2 << 3;
        QTest::newRow("empty") << ""
                               << "аб" << 5 << 2;
        QTest::newRow("limit zero") << "аб"
                                    << "ав" << 0 << 1;
    }
    void countsCodePointsAndStopsAtTheLimit()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, limit);
        QFETCH(int, expected);
        QCOMPARE(editDistance(a.toStdU32String(), b.toStdU32String(), limit), expected);
    }

    void fullDistanceHasNoLimit_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("classic") << "kitten"
                                 << "sitting" << 3;
        QTest::newRow("from empty") << ""
                                    << "abc" << 3;
        QTest::newRow("to empty") << "abc"
                                  << "" << 3;
        QTest::newRow("both empty") << ""
                                    << "" << 0;
        QTest::newRow("all different") << "хьалха"
                                       << "abcdefgh" << 8;
        // A character outside the basic plane is one edit, not two UTF-16 units.
        QTest::newRow("astral") << QString::fromUtf8("a\U0001F600b") << "ab" << 1;
    }
    void fullDistanceHasNoLimit()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(editDistance(a, b), expected);
        QCOMPARE(editDistance(b, a), expected);
    }
};

QTEST_GUILESS_MAIN(EditDistanceTest)
#include "edit_distance_test.moc"
