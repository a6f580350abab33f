// The text translator page offscreen: "translate" does nothing with an empty field; a text of three
// lines reads as three rows of pieces; a tapped piece is looked up without its comma, a piece of
// punctuation alone opens nothing; Escape closes the sheet, cancels the search and leaves the page;
// "clear" returns to an empty field.
#include "base/providers.h"
#include "core/supabase_config.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "support/fake_dictionary_client.h"

#include "support/view_scene.h"
#include <toolkit/localization.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

using namespace norvind::app;
using norvind::testing::FakeDictionaryClient;
using norvind::testing::korvenRow;
using namespace norvind::testing;

class TextTranslatorPageQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    FakeDictionaryClient *db = nullptr;
    std::unique_ptr<norvind::toolkit::Localization> loc;

    SearchWordBlocBridge *search()
    {
        return Providers::instance().lookup<SearchWordBlocBridge>(QStringLiteral("SearchWordBloc"));
    }

    static QObject *sheet(QQuickWindow &window)
    {
        return window.findChild<QObject *>(QStringLiteral("bottomSheetWord"));
    }

private Q_SLOTS:
    void initTestCase() { loc = norvind::testing::viewTextsAndAssets(); }

    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        db->answer(QStringLiteral("search_korven_word"), QString::fromUtf8("дош"),
            { korvenRow(1, QString::fromUtf8("дош")) });
        SupabaseConfig::setClient(std::move(client));
        engine = viewEngine();
    }

    void cleanup() { engine.reset(); }

    void readsTappablePiecesAndLooksThemUp()
    {
        QQuickWindow window;
        auto scene = showPageBesideEscape(*engine, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/TextTranslator/TextTranslator.qml"));
        QVERIFY(scene);
        QTRY_VERIFY(itemNamed(window, QStringLiteral("translateButton")));
        const QString editing = loc->text(QStringLiteral("placeTextAndTranslate"));
        QCOMPARE(itemNamed(window, QStringLiteral("heading"))->property("text").toString(), editing);
        // Nothing to translate yet.
        clickItem(window, itemNamed(window, QStringLiteral("translateButton")));
        QCOMPARE(itemNamed(window, QStringLiteral("heading"))->property("text").toString(), editing);
        QVERIFY(!itemNamed(window, QStringLiteral("clearButton")));

        itemNamed(window, QStringLiteral("inputField"))
            ->setProperty("text", QString::fromUtf8("Са дош,\n\n , мотт ; хьо"));
        QTRY_VERIFY(itemNamed(window, QStringLiteral("clearButton")));
        // A second click at the same place right away would count as a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        clickItem(window, itemNamed(window, QStringLiteral("translateButton")));
        QTRY_VERIFY(itemNamed(window, QStringLiteral("changeButton")));
        QCOMPARE(itemNamed(window, QStringLiteral("heading"))->property("text").toString(),
            loc->text(QStringLiteral("tapOnWordToTranslate")));
        QVERIFY(!itemNamed(window, QStringLiteral("pasteButton")));
        // Three lines, the empty one without pieces.
        QCOMPARE(itemsNamed(window.contentItem(), QStringLiteral("textLine")).size(), 3);
        QStringList pieces;
        for (QQuickItem *p : itemsNamed(window.contentItem(), QStringLiteral("textPiece")))
            pieces << p->property("text").toString();
        QCOMPARE(pieces,
            (QStringList { QString::fromUtf8("Са "), QString::fromUtf8("дош, "), ", ",
                QString::fromUtf8("мотт "), "; ", QString::fromUtf8("хьо ") }));

        // A piece of punctuation alone opens nothing.
        clickItem(window, itemsNamed(window.contentItem(), QStringLiteral("textPiece")).at(2));
        QTest::qWait(50);
        QVERIFY(!sheet(window));
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);

        clickItem(window, itemsNamed(window.contentItem(), QStringLiteral("textPiece")).at(1));
        QTRY_VERIFY(sheet(window));
        QTRY_COMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
        QCOMPARE(search()->query(), QString::fromUtf8("дош"));
        QCOMPARE(sheet(window)->property("word").toString(), QString::fromUtf8("дош"));

        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!sheet(window));
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);
        QCOMPARE(scene->property("backs").toInt(), 0);
        QVERIFY(itemNamed(window, QStringLiteral("clickableText")));

        // "clear" returns to an empty field and goes.
        clickItem(window, itemNamed(window, QStringLiteral("clearButton")));
        QTRY_VERIFY(itemNamed(window, QStringLiteral("inputField")));
        QCOMPARE(itemNamed(window, QStringLiteral("inputField"))->property("text").toString(), QString());
        QVERIFY(!itemNamed(window, QStringLiteral("clearButton")));
    }
};

QTEST_MAIN(TextTranslatorPageQmlTest)
#include "text_translator_page_qml_test.moc"
