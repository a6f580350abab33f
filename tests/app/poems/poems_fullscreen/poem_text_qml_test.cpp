// The poem's text offscreen: its selection menu starts with "Гочдан", which opens the look-up sheet
// for exactly the selected part (an empty word without a selection); closing the sheet returns the
// shared dictionary search to its initial state.
#include "base/providers.h"
#include "core/supabase_config.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "support/fake_dictionary_client.h"

#include "support/view_scene.h"

#include <QTest>

using namespace norvind::app;
using norvind::testing::korvenRow;

// The suite shares one QML engine and one set of view texts made in initTestCase. Each data row
// builds its own QQuickWindow and scene on that engine.
class PoemTextQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine_;
    // Held for the whole test case alongside the engine, so what viewTextsAndAssets returned stays
    // alive across every row.
    std::unique_ptr<norvind::toolkit::Localization> loc_;

    // Looked up in the Providers registry under "SearchWordBloc" on every call, so the assertions
    // read the shared search that the opened sheet drives.
    SearchWordBlocBridge *search()
    {
        return Providers::instance().lookup<SearchWordBlocBridge>(QStringLiteral("SearchWordBloc"));
    }

    // Opens the selection menu over the text with the given part selected and picks "Гочдан"; the
    // word of the sheet that opened.
    QString lookUp(QQuickWindow &window, int from, int to)
    {
        // Each stage that can fail returns its own marker string ("no text", "no menu", "no
        // sheet") instead of failing here, so the caller's QCOMPARE shows which stage broke next
        // to the expected word.
        QQuickItem *text = norvind::testing::itemNamed(window, QStringLiteral("poemText"));
        if (!text)
            return QStringLiteral("no text");
        // When from is not below to (0 and 0 in the "nothing selected" row), any selection is
        // cleared instead of selecting an empty range. The menu then opens with nothing selected.
        if (from < to)
            QMetaObject::invokeMethod(text, "select", Q_ARG(int, from), Q_ARG(int, to));
        else
            QMetaObject::invokeMethod(text, "deselect");
        // The right click at (10, 10) inside the text item, mapped to scene coordinates, opens the
        // selection menu. The selection must already be set before this click.
        QTest::mouseClick(&window, Qt::RightButton, {}, text->mapToScene(QPointF(10, 10)).toPoint());
        QQuickItem *item = nullptr;
        // qWaitFor retries the lookup until the menu item exists or the default timeout passes,
        // since the item need not exist as soon as the click returns.
        if (!QTest::qWaitFor(
                [&] { return (item = norvind::testing::itemNamed(window, QStringLiteral("lookUpItem"))); }))
            return QStringLiteral("no menu");
        norvind::testing::clickItem(window, item);
        QObject *sheet = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (sheet = window.findChild<QObject *>(QStringLiteral("bottomSheetWord"))); }))
            return QStringLiteral("no sheet");
        // QString treats null and empty as equal in comparison, so an unset word still matches the
        // empty expected word of the "nothing selected" row.
        return sheet->property("word").toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The texts and the fake dictionary client are both set up before the engine is created.
        loc_ = norvind::testing::viewTextsAndAssets();
        auto client = std::make_unique<norvind::testing::FakeDictionaryClient>();
        // The fake answers the "search_korven_word" call for "дош" with one row, which lets the
        // "one word" row reach Success.
        client->answer(QStringLiteral("search_korven_word"), QString::fromUtf8("дош"),
            { korvenRow(1, QString::fromUtf8("дош")) });
        // Ownership of the fake client moves into SupabaseConfig with the unique_ptr.
        SupabaseConfig::setClient(std::move(client));
        engine_ = norvind::testing::viewEngine();
    }

    void lookUpTheSelectedWord_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("word");
        // In "Хьан дош\nдуьне", indices 0–3 are "Хьан", 4 is the space and 5–7 are "дош", so
        // select(5, 8) covers exactly the second word.
        QTest::newRow("one word") << 5 << 8 << QString::fromUtf8("дош");
        QTest::newRow("nothing selected") << 0 << 0 << QString();
    }

    void lookUpTheSelectedWord()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, word);
        QQuickWindow window;
        // The scene puts an EscapeShortcut next to PoemText, so the Escape key pressed later has
        // something to close the sheet.
        auto scene = norvind::testing::showScene(*engine_, window,
            QStringLiteral("import QtQuick\nimport Norvind.Poems\nimport Norvind.Ui\n"
                           "Item { EscapeShortcut {}\n PoemText { width: 400; text: \"Хьан дош\\nдуьне\" } }")
                .toUtf8());
        QVERIFY(scene);
        QCOMPARE(lookUp(window, from, to), word);
        // Only a non-empty word is waited on until the search reports Success. The empty row goes
        // straight to closing the sheet.
        if (!word.isEmpty())
            QTRY_COMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QObject *>(QStringLiteral("bottomSheetWord")));
        // Checked once without retry: the status must already be back to Initial by the time the
        // sheet object has gone.
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);
    }
};

// The full QTEST_MAIN is needed because the test shows QQuickWindows.
QTEST_MAIN(PoemTextQmlTest)
#include "poem_text_qml_test.moc"
