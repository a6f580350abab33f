// The headword of a word card: stress carets, superscript numbers and bold interpreted, everything
// else escaped, as rich text that the styled and the full rich text formats show the same.
#include "dictionnaries/korsel_telvar/widgets/headword_markup.h"
#include "dictionnaries/korsel_telvar/widgets/word_entry.h"
#include "records/dictionary/selmir_word.h"

#include <QTest>

using namespace norvind::app;

class HeadwordMarkupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markupIsInterpreted_data()
    {
        QTest::addColumn<QString>("headword");
        QTest::addColumn<QString>("rich");
        const QString stress(QChar(0x0301));
        QTest::newRow("plain") << "дахар"
                               << "дахар";
        QTest::newRow("caret after a vowel")
            << "Къо^налла (й)" << QStringLiteral("Къо") + stress + "налла (й)";
        QTest::newRow("caret after a capital vowel")
            << "А^лапа (д)" << QStringLiteral("А") + stress + "лапа (д)";
        QTest::newRow("caret after ё and я") << "ё^я^" << QStringLiteral("ё") + stress + "я" + stress;
        QTest::newRow("caret at the start is dropped") << "^ала"
                                                       << "ала";
        QTest::newRow("caret after a consonant is dropped") << "б^ер"
                                                            << "бер";
        QTest::newRow("caret after a tag is dropped") << "<b>да</b>^ц"
                                                      << "<b>да</b>ц";
        QTest::newRow("superscript number") << "Даха<sup>1</sup> (деха)"
                                            << "Даха¹ (деха)";
        QTest::newRow("superscript of several digits") << "x<sup>2034567890</sup>"
                                                       << "x²⁰³⁴⁵⁶⁷⁸⁹⁰";
        QTest::newRow("superscript of a word is plain text") << "a<sup>n</sup>"
                                                             << "a&lt;sup&gt;n&lt;/sup&gt;";
        QTest::newRow("bold") << "<b>Дош</b>"
                              << "<b>Дош</b>";
        QTest::newRow("bold with a stress and a number")
            << "<b>да^ц</b> <sup>2</sup> (нет)" << QStringLiteral("<b>да") + stress + "ц</b> ² (нет)";
        QTest::newRow("bold never closed is plain text") << "<b>Дош"
                                                         << "&lt;b&gt;Дош";
        QTest::newRow("a closing tag alone is plain text") << "Дош</b>"
                                                           << "Дош&lt;/b&gt;";
        QTest::newRow("an unknown tag is plain text")
            << "<i>до^шам</i>" << QStringLiteral("&lt;i&gt;до") + stress + "шам&lt;/i&gt;";
        QTest::newRow("markup of another format is plain text")
            << "<font color=\"red\">x</font><br><u>y</u>"
            << "&lt;font color=&quot;red&quot;&gt;x&lt;/font&gt;&lt;br&gt;&lt;u&gt;y&lt;/u&gt;";
        QTest::newRow("ampersand and entities") << "a & b &amp;"
                                                << "a &amp; b &amp;amp;";
        QTest::newRow("empty") << ""
                               << "";
    }
    void markupIsInterpreted()
    {
        QFETCH(QString, headword);
        QFETCH(QString, rich);
        QCOMPARE(headwordRichText(headword), rich);
    }

    void theCardShowsTheInterpretedHeadword()
    {
        const QString stored = QStringLiteral("Къо^налла (й)");
        WordEntry entry(std::make_shared<SelmirWord>(
            1, stored, QStringLiteral("молодость"), std::nullopt, std::nullopt, QStringLiteral("К"), false));
        QCOMPARE(entry.property("headword").toString(), headwordRichText(stored));
        QCOMPARE(entry.word(), stored); // the stored word is unchanged
    }
};

QTEST_GUILESS_MAIN(HeadwordMarkupTest)
#include "headword_markup_test.moc"
