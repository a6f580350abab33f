// The highlight rule of the word and verse views, diacritic removal and the Korven highlight term.
#include "dictionnaries/korsel_telvar/widgets/highlight.h"

#include <QTest>

using namespace norvind::app;

Q_DECLARE_METATYPE(QList<HighlightSpan>)

namespace {
HighlightSpan n(const char *t)
{
    return { QString::fromUtf8(t), false };
}
HighlightSpan h(const char *t)
{
    return { QString::fromUtf8(t), true };
}
} // namespace

class HighlightTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void spans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QList<HighlightSpan>>("expected");
        QTest::newRow("case ignored, shown case kept")
            << QStringLiteral("Дом и ДОМик") << QStringLiteral("дом")
            << QList<HighlightSpan> { h("Дом"), n(" и "), h("ДОМ"), n("ик") };
        QTest::newRow("no overlap") << QStringLiteral("aaaa") << QStringLiteral("aa")
                                    << QList<HighlightSpan> { h("aa"), h("aa") };
        QTest::newRow("rest after the last") << QStringLiteral("xay") << QStringLiteral("a")
                                             << QList<HighlightSpan> { n("x"), h("a"), n("y") };
        QTest::newRow("empty term highlights nothing")
            << QStringLiteral("текст") << QString() << QList<HighlightSpan> { n("текст") };
        QTest::newRow("no occurrence")
            << QStringLiteral("текст") << QStringLiteral("дом") << QList<HighlightSpan> { n("текст") };
        QTest::newRow("palochka term") << QString::fromUtf8("дӀа ДӀА") << QString::fromUtf8("дӀа")
                                       << QList<HighlightSpan> { h("дӀа"), n(" "), h("ДӀА") };
    }
    void spans()
    {
        QFETCH(QString, text);
        QFETCH(QString, term);
        QFETCH(QList<HighlightSpan>, expected);
        QCOMPARE(highlightSpans(text, term), expected);
    }

    void richTextEscapesAndBolds()
    {
        QCOMPARE(highlightRichText(QStringLiteral("a<b> A"), QStringLiteral("a")),
            QStringLiteral("<span style=\"font-weight:700\">a</span>&lt;b&gt; "
                           "<span style=\"font-weight:700\">A</span>"));
        QVERIFY(highlightRichText(QStringLiteral("ab"), QStringLiteral("a"), QStringLiteral("#801e7169"))
                    .contains(QStringLiteral("background-color:#801e7169")));
    }

    void removeDiacritics_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("stress mark") << QString::fromUtf8("молоко\u0301") << QString::fromUtf8("молоко");
        QTest::newRow("accented Latin") << QString::fromUtf8("café Ørsted") << QStringLiteral("cafe Orsted");
        QTest::newRow("Cyrillic letters stay") << QString::fromUtf8("йод ёж") << QString::fromUtf8("йод ёж");
    }
    void removeDiacritics()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(norvind::app::removeDiacritics(in), out);
    }

    void termWithDiacritics_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stressed form, punctuation kept")
            << QString::fromUtf8("<b>1.</b> молоко\u0301, сливки") << QString::fromUtf8("молоко")
            << QString::fromUtf8("молоко\u0301,");
        QTest::newRow("first containing token")
            << QString::fromUtf8("домик дом") << QString::fromUtf8("дом") << QString::fromUtf8("домик");
        QTest::newRow("same form: first place, later token")
            << QString::fromUtf8("во\u0301да пить вода\u0301") << QString::fromUtf8("вода")
            << QString::fromUtf8("вода\u0301");
        QTest::newRow("case-sensitive")
            << QString::fromUtf8("Молоко") << QString::fromUtf8("молоко") << QString::fromUtf8("молоко");
        QTest::newRow("none: the term itself")
            << QString::fromUtf8("хлеб") << QString::fromUtf8("сыр") << QString::fromUtf8("сыр");
    }
    void termWithDiacritics()
    {
        QFETCH(QString, translation);
        QFETCH(QString, term);
        QFETCH(QString, expected);
        QCOMPARE(getTermWithDiacritics(translation, term), expected);
    }
};

QTEST_GUILESS_MAIN(HighlightTest)
#include "highlight_test.moc"
