// The index bar: the letters, the index of a touch position, the letter events of presses and
// drags, the bar's highlight and bubble, and the by-letter event each list type receives.
#include "alphabet_list_view/az_listview.h"

#include <QTest>

using namespace norvind::app;

namespace {

// Every position in these tests is given as a multiple of the letter height.
const double h = BaseIndexBar::kLetterHeight;

// Joins one event's action, index, letter and top with spaces, as in "0 0 А 100".
QString describe(const IndexBarDragDetails &d)
{
    return QStringLiteral("%1 %2 %3 %4").arg(*d.action).arg(*d.index).arg(*d.tag).arg(*d.globalPositionY);
}

} // namespace

// init gives each test a new notifier and a new bar; events receives one line for every
// dragDetailsChanged.
class IndexBarTest : public QObject {
    Q_OBJECT

    // The bar's events as "action index letter top", in order.
    QStringList events;
    std::unique_ptr<IndexBarDragNotifier> notifier;
    std::unique_ptr<BaseIndexBar> bar;

private Q_SLOTS:
    void init()
    {
        events.clear();
        notifier = std::make_unique<IndexBarDragNotifier>();
        bar = std::make_unique<BaseIndexBar>();
        bar->setNotifier(notifier.get());
        // Every change of the drag details appends exactly one line to events.
        connect(notifier.get(), &IndexBarDragNotifier::dragDetailsChanged, this,
            [this] { events << describe(notifier->dragDetails()); });
    }

    void theLetters()
    {
        const QStringList &letters = indexBarLetters();
        QCOMPARE(letters.size(), 31);
        QCOMPARE(letters.front(), QString::fromUtf8("А"));
        QCOMPARE(letters.back(), QString(QChar(0x04C0)));
        // Ё follows Е in the list, which puts it at index 6.
        QCOMPARE(letters.at(6), QString::fromUtf8("Ё"));
        for (const char *absent : { "Ъ", "Ы", "Ь" })
            QVERIFY(!letters.contains(QString::fromUtf8(absent)));
        // A new notifier holds empty drag details.
        QCOMPARE(IndexBarDragNotifier().dragDetails(), IndexBarDragDetails {});
        QCOMPARE(dictionary_type::toString(DictionaryType::FerholdTelvar),
            QStringLiteral("DictionaryType.FerholdTelvar"));
    }

    // The index is y divided by h, rounded down and capped at 30 below the bar. Above the bar,
    // less than one letter still gives 0, while a whole letter or more gives -1: -h/2 gives 0 and
    // -h gives -1.
    void indexFromPosition_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("index");
        QTest::newRow("top of the first cell") << 0.0 << 0;
        QTest::newRow("bottom of the first cell") << h - 0.01 << 0;
        QTest::newRow("second cell") << h << 1;
        QTest::newRow("last cell") << 30 * h + 1 << 30;
        QTest::newRow("below the bar") << 100 * h << 30;
        QTest::newRow("less than a letter above") << -h / 2 << 0;
        QTest::newRow("a letter above") << -h << -1;
        QTest::newRow("far above") << -10 * h << -1;
    }
    void indexFromPosition()
    {
        QFETCH(double, y);
        QFETCH(int, index);
        // The arguments are the position, the letter height and the number of letters.
        QCOMPARE(BaseIndexBar::indexOf(y, h, 31), index);
    }

    // The top reported is the truncated press top plus the index times h. Index 2 reports 132, so
    // h is 16, and index 30 gives 100 + 480 = 580.
    void pressDragAndEnd()
    {
        bar->press(0, 100.7); // the bar's top is truncated
        bar->move(h / 2); // same letter: nothing
        // 2.5 letters down is index 2, that is, В.
        bar->move(h * 2.5);
        bar->move(40 * h); // below the bar: the last letter once
        // Still the last letter, so nothing is sent.
        bar->move(50 * h);
        // The end is reported as action 3 with the last letter reached.
        bar->end();
        QCOMPARE(events,
            (QStringList { QString::fromUtf8("0 0 А 100"), QString::fromUtf8("2 2 В 132"),
                QStringLiteral("2 30 %1 580").arg(QChar(0x04C0)),
                QStringLiteral("3 30 %1 580").arg(QChar(0x04C0)) }));
    }

    void aPressGivenUpAndPressesAboveTheBar()
    {
        // -2h gives index -1, so the press reaches no letter.
        bar->press(-2 * h, 0); // above the bar: ignored
        bar->end(); // no letter reached yet: nothing to tell
        bar->giveUp();
        QVERIFY(events.isEmpty());
        // 3h is index 3, Г, with a top of 10 + 48 = 58; giving up is then reported as action 4
        // with the same letter.
        bar->press(3 * h, 10);
        bar->giveUp();
        QCOMPARE(events, (QStringList { QString::fromUtf8("0 3 Г 58"), QString::fromUtf8("4 3 Г 58") }));
    }

    void theBarHighlightsAndShowsTheBubble()
    {
        AzListView view;
        view.setTargets({});
        // The bar now drives the notifier of the view, so its events reach the IndexBar that the
        // view shows.
        bar->setNotifier(view.notifier());
        IndexBar *shown = view.bar();
        QCOMPARE(shown->highlightedIndex(), -1);
        bar->press(2 * h, 100);
        QCOMPARE(shown->highlightedIndex(), 2);
        QVERIFY(shown->bubbleShown());
        // The bubble sits 17 above the pressed letter's top: 100 + 2h - 17.
        QCOMPARE(shown->bubbleTop(), 100 + 2 * h - 17);
        QCOMPARE(shown->selectedLetter(), QString::fromUtf8("В"));
        bar->move(5 * h);
        QCOMPARE(shown->highlightedIndex(), 5);
        bar->end();
        QVERIFY(!shown->bubbleShown());
        QCOMPARE(shown->highlightedIndex(), -1);
        // A given-up press removes the bubble but leaves the drawing until the next redraw.
        bar->press(7 * h, 100);
        bar->giveUp();
        QVERIFY(!shown->bubbleShown());
        QCOMPARE(shown->highlightedIndex(), 7);
        // The bubble's left edge depends only on the given width: 800 gives 690.
        QCOMPARE(IndexBar::bubbleLeft(800), 690.0);
    }

    // Korven lower-cases the letter, turning palochka into its small form U+04CF, and cancels a
    // shown search first. Selmir sends the letter as shown and also cancels. The phrasebook and
    // the proverbs never cancel.
    void theEventOfEachListType_data()
    {
        QTest::addColumn<DictionaryType>("type");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("searchShown");
        QTest::addColumn<QStringList>("calls");
        const QString palochka(QChar(0x04C0));
        const QString smallPalochka(QChar(0x04CF));
        QTest::newRow("korven lower-cases")
            << DictionaryType::KorvenTelvar << 1 << false << QStringList { QString::fromUtf8("letter б") };
        QTest::newRow("korven palochka") << DictionaryType::KorvenTelvar << 30 << false
                                         << QStringList { QStringLiteral("letter ") + smallPalochka };
        QTest::newRow("korven cancels a search")
            << DictionaryType::KorvenTelvar << 0 << true
            << QStringList { QStringLiteral("cancel"), QString::fromUtf8("letter а") };
        QTest::newRow("selmir as shown") << DictionaryType::SelmirTelvar << 30 << false
                                         << QStringList { QStringLiteral("letter ") + palochka };
        QTest::newRow("selmir cancels a search")
            << DictionaryType::SelmirTelvar << 1 << true
            << QStringList { QStringLiteral("cancel"), QString::fromUtf8("letter Б") };
        QTest::newRow("phrasebook never cancels") << DictionaryType::FerholdTelvar << 30 << true
                                                  << QStringList { QStringLiteral("letter ") + palochka };
        QTest::newRow("proverbs never cancel")
            << DictionaryType::ProverbsTelvar << 0 << true << QStringList { QString::fromUtf8("letter А") };
    }
    void theEventOfEachListType()
    {
        QFETCH(DictionaryType, type);
        QFETCH(int, index);
        QFETCH(bool, searchShown);
        QFETCH(QStringList, calls);
        QStringList got;
        AzListView view;
        view.setDictionaryType(type);
        // The targets, in order: whether a search is shown, cancelling that search, and jumping to
        // a letter; the last two record into got.
        view.setTargets({ [&] { return searchShown; }, [&] { got << QStringLiteral("cancel"); },
            [&](const QString &l) { got << QStringLiteral("letter ") + l; } });
        bar->setNotifier(view.notifier());
        bar->press(index * h, 0);
        QCOMPARE(got, calls);
        // A drag end and a given-up press send nothing more.
        got.clear();
        bar->end();
        bar->giveUp();
        QVERIFY(got.isEmpty());
    }

    // Moves in quarter-letter steps from 0 up to 2.75h pass through indices 0, 1 and 2. The press
    // sends А, and moves that stay on a letter already reached send nothing, so three letters
    // arrive.
    void aDragSendsOneEventPerLetterReached()
    {
        QStringList got;
        AzListView view;
        view.setDictionaryType(DictionaryType::FerholdTelvar);
        // The search and cancel targets are left empty, since the phrasebook never calls them.
        view.setTargets({ {}, {}, [&](const QString &l) { got << l; } });
        bar->setNotifier(view.notifier());
        bar->press(0, 0);
        for (double y = 0; y < 3 * h; y += h / 4)
            bar->move(y);
        bar->end();
        QCOMPARE(
            got, (QStringList { QString::fromUtf8("А"), QString::fromUtf8("Б"), QString::fromUtf8("В") }));
    }

    // Outside a press the list's letter Д selects index 4 without highlighting it. While a press
    // holds index 1, a new tag update is ignored.
    void theListsLetterIsHighlightedOnceTheDragEnded()
    {
        AzListView view;
        view.setTargets({});
        IndexBar *shown = view.bar();
        shown->updateTagIndex(QString::fromUtf8("Д"));
        QCOMPARE(shown->selectedIndex(), 4);
        QCOMPARE(shown->highlightedIndex(), -1); // highlighted only under a press or drag
        bar->setNotifier(view.notifier());
        bar->press(h, 0);
        shown->updateTagIndex(QString::fromUtf8("Д")); // ignored while pressed
        QCOMPARE(shown->selectedIndex(), 1);
    }
};

QTEST_GUILESS_MAIN(IndexBarTest)
#include "index_bar_test.moc"
