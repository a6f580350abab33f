// The text translator's rules: lines, pieces (no empty ones), the cleaning of a tapped piece and the
// search text of a looked-up word.
#include "text_translator/clickable_text.h"

#include <QTest>

using norvind::app::ClickableText;

class ClickableTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The empty line between the two newlines is kept as an empty string, so a blank line still
    // yields a row of its own.
    void lines()
    {
        QCOMPARE(ClickableText::lines(QStringLiteral("a b\n\nc")),
            (QStringList { QStringLiteral("a b"), QString(), QStringLiteral("c") }));
    }

    // Runs of blanks split pieces without producing empty ones, as with the double space in the
    // first row. Blanks at either end are dropped, and an empty or blank-only line gives an empty
    // list.
    void pieces_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("words") << QStringLiteral("Са ваша  вуьйцу") << QStringList { "Са", "ваша", "вуьйцу" };
        QTest::newRow("leading blank") << QStringLiteral(" дош") << QStringList { QString::fromUtf8("дош") };
        QTest::newRow("tab and trailing blank") << QStringLiteral("a\tb ") << QStringList { "a", "b" };
        QTest::newRow("empty line") << QString() << QStringList {};
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringList {};
    }
    void pieces()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, pieces);
        QCOMPARE(ClickableText::pieces(line), pieces);
    }

    // A tapped piece: what the sheet shows (cleaned) and what it searches.
    void lookUp_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("searched");
        // The palochka is built from its code point, so the expected search text does not depend
        // on how this file's source encodes it.
        const QString palochka(QChar(0x04C0));
        QTest::newRow("comma") << QStringLiteral("word,") << QStringLiteral("word") << QStringLiteral("word");
        QTest::newRow("full stop and slash")
            << QString::fromUtf8("дош./") << QString::fromUtf8("дош") << QString::fromUtf8("дош");
        QTest::newRow("Latin I as the palochka")
            << QString::fromUtf8("Iаьржа;") << QString::fromUtf8("Iаьржа")
            << palochka + QString::fromUtf8("аьржа");
        // Inside a Cyrillic word, the Latin l and the digit 1 each become one palochka in the
        // search text, giving "хьа" followed by two of them. The shown text keeps them unchanged.
        QTest::newRow("Latin l and 1 in a Cyrillic word") << QString::fromUtf8(
            "хьаl1") << QString::fromUtf8("хьаl1") << QString::fromUtf8("хьа") + palochka + palochka;
        // A Latin word keeps its letters, so the search translates it.
        QTest::newRow("Latin word") << QStringLiteral("hello") << QStringLiteral("hello")
                                    << QStringLiteral("hello");
        // A piece made only of punctuation cleans to an empty string, and an empty string searches
        // for nothing.
        QTest::newRow("punctuation only") << QStringLiteral(".,;") << QString() << QString();
    }
    // The search text is built from the cleaned piece, not the raw one, so punctuation is removed
    // before any letters are swapped.
    void lookUp()
    {
        QFETCH(QString, piece);
        QFETCH(QString, shown);
        QFETCH(QString, searched);
        const QString cleaned = ClickableText::cleanPiece(piece);
        QCOMPARE(cleaned, shown);
        QCOMPARE(ClickableText::searchQuery(cleaned), searched);
    }
};

QTEST_GUILESS_MAIN(ClickableTextTest)
#include "clickable_text_test.moc"
