// The phrasebook page offscreen: the first page shows as cards beside the index bar, a letter on the
// bar shows that letter's expressions, a card opens its details sheet with the tags and the three
// numbered blocks, and Escape closes the topmost sheet before it goes back a page.
#include "base/providers.h"
#include "core/supabase_config.h"
#include "dictionnaries/ferhold_telvar/bloc/ferhold_bloc_bridge.h"
#include "support/fake_dictionary_client.h"

#include "support/view_scene.h"
#include <toolkit/localization.h>

#include <QTest>

using namespace norvind::app;
using norvind::testing::FakeDictionaryClient;
using namespace norvind::testing;

namespace {

norvind::supabase::Row phrase(int id, const QString &word)
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("word"), word },
        { QStringLiteral("translation"), QStringLiteral("first") } };
}

} // namespace

class FerholdPageQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<norvind::toolkit::Localization> loc;

    FerholdBlocBridge *holder()
    {
        return Providers::instance().lookup<FerholdBlocBridge>(QStringLiteral("FerholdBloc"));
    }

    // The page in a shown window (its sheets need the overlay) beside the application's Escape
    // shortcut, whose going back is counted in `backs`.
    std::unique_ptr<QObject> makeScene(QQuickWindow &window)
    {
        return showPageBesideEscape(*engine, window,
            QStringLiteral(
                "qrc:/qt-project.org/imports/Norvind/Dictionary/ferhold_telvar/screens/FerholdPage.qml"));
    }

    QObject *detailsSheet(QQuickWindow &window)
    {
        for (QObject *o : window.findChildren<QObject *>(QStringLiteral("expressionDetailsSheet")))
            return o;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() { loc = norvind::testing::viewTextsAndAssets(); }

    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        auto full = phrase(1, QString::fromUtf8("Ассаламу Ӏалайкум!"));
        full.insert(QStringLiteral("translation2"), QStringLiteral("2. second"));
        full.insert(QStringLiteral("translation3"), QStringLiteral("third"));
        full.insert(QStringLiteral("example"), QStringLiteral("an example"));
        full.insert(QStringLiteral("synonym"), QStringLiteral("alike"));
        full.insert(QStringLiteral("antonym"), QStringLiteral("opposite"));
        client->tables.insert(QStringLiteral("ferhold_alarsh"),
            { full, phrase(2, QString::fromUtf8("Баркалла!")), phrase(3, QString::fromUtf8("Бисмилла.")) });
        SupabaseConfig::setClient(std::move(client));
        engine = viewEngine();
    }

    void cleanup() { engine.reset(); }

    void theListShowsCardsAndALetterNarrowsIt()
    {
        QQuickWindow window;
        auto scene = makeScene(window);
        QVERIFY(scene);
        QTRY_COMPARE(holder()->status(), PagedListBridge::Status::Success);
        auto *list = objectNamed<QQuickItem>(window, QStringLiteral("expressionList"));
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        QTRY_COMPARE(itemsNamed(window.contentItem(), QStringLiteral("expressionTile"), false).size(), 3);
        // The three rows do not fill the view: the loading row in view asks for the next page, which
        // comes back empty and ends the list.
        QTRY_VERIFY(holder()->hasReachedMax());

        // A press on the letter "Б" of the bar (the second cell).
        auto *area = objectNamed<QQuickItem>(window, QStringLiteral("indexBarArea"));
        QVERIFY(area);
        const QPointF cell = area->mapToScene(QPointF(area->width() / 2, area->height() / 31 * 1.5));
        QTest::mousePress(&window, Qt::LeftButton, {}, cell.toPoint());
        auto *bubble = window.findChild<QQuickItem *>(QStringLiteral("indexHintBubble"));
        QVERIFY(bubble);
        QCOMPARE(bubble->property("letter").toString(), QString::fromUtf8("Б"));
        // Beside the bar, its right edge 20 left of it, and centred on the pressed cell.
        QCOMPARE(bubble->x(), window.contentItem()->width() - 110);
        const double cellTop = area->mapToScene(QPointF(0, area->height() / 31)).y();
        QVERIFY2(qAbs(bubble->y() + bubble->height() / 2 - (cellTop + 8)) < 1,
            qPrintable(QString::number(bubble->y())));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, cell.toPoint());
        QTRY_COMPARE(holder()->status(), PagedListBridge::Status::ByLetterSuccess);
        QCOMPARE(holder()->expressions()->count(), 2);
        QTRY_VERIFY(!window.findChild<QQuickItem *>(QStringLiteral("indexHintBubble")));
    }

    void aCardOpensItsDetailsAndEscapeClosesThemFirst()
    {
        QQuickWindow window;
        auto scene = makeScene(window);
        QVERIFY(scene);
        QTRY_COMPARE(itemsNamed(window.contentItem(), QStringLiteral("expressionTile"), false).size(), 3);
        QQuickItem *first = itemsNamed(window.contentItem(), QStringLiteral("expressionTile"), false).first();
        QTest::mouseClick(&window, Qt::LeftButton, {}, first->mapToScene(QPointF(20, 10)).toPoint());
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = detailsSheet(window)));
        QTRY_VERIFY(sheet->property("opened").toBool());

        // The tags, then the blocks: the first without a number, the second without the number
        // its text began with.
        auto *content = sheet->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        auto one = [content](const char *name) {
            return itemsNamed(content, QString::fromLatin1(name), false).value(0);
        };
        auto *tags = one("tagRow");
        QVERIFY(tags && tags->isVisible());
        QStringList blocks;
        for (QObject *block : itemsNamed(content, QStringLiteral("translationBlock"), false))
            blocks << block->property("modelData").toMap().value(QStringLiteral("text")).toString();
        QCOMPARE(blocks,
            (QStringList { QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third") }));
        QVERIFY(one("saveChip")->isVisible());
        QVERIFY(one("translatedNote")->isVisible());

        // Escape closes the sheet and leaves the page; a second one goes back.
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!detailsSheet(window));
        QCOMPARE(scene->property("backs").toInt(), 0);
        QVERIFY(objectNamed<QQuickItem>(window, QStringLiteral("expressionList")));
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(scene->property("backs").toInt(), 1);
    }
};

QTEST_MAIN(FerholdPageQmlTest)
#include "ferhold_page_qml_test.moc"
