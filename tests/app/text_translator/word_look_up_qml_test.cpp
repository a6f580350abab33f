// The word look-up sheet offscreen, opened from a page: it searches the word (the palochka in a
// Cyrillic word, a Latin word through the translation on a loopback server), shows the four tabs with
// their counts, and closing it by Escape or by a tap outside returns the search to its initial state
// and leaves the page.
#include "base/providers.h"
#include "core/supabase_config.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "support/fake_dictionary_client.h"

#include "support/http_stub.h"
#include "support/view_scene.h"
#include <toolkit/localization.h>

#include <QTest>

using namespace norvind::app;
using norvind::testing::FakeDictionaryClient;
using norvind::testing::HttpStub;
using norvind::testing::korvenRow;
using norvind::testing::selmirRow;

namespace {
const QString kPalochkaWord = QString(QChar(0x04C0)) + QString::fromUtf8("аьржа");
} // namespace

class WordLookUpQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    FakeDictionaryClient *db = nullptr;
    std::unique_ptr<norvind::toolkit::Localization> loc;
    std::unique_ptr<HttpStub> translation;

    SearchWordBlocBridge *search()
    {
        return Providers::instance().lookup<SearchWordBlocBridge>(QStringLiteral("SearchWordBloc"));
    }

    // A page holding the look-up beside the application's Escape shortcut, whose going back is
    // counted in `backs`.
    std::unique_ptr<QObject> makeScene(QQuickWindow &window)
    {
        return norvind::testing::showScene(*engine, window, R"(
            import QtQuick
            import Norvind.TextTranslator
            import Norvind.Ui
            Item {
                id: scene
                property int backs: 0
                property alias lookUp: lookUp
                EscapeShortcut { onBack: scene.backs += 1 }
                WordLookUp { id: lookUp }
            })");
    }

    QObject *openSheet(QObject *scene, const QString &word)
    {
        QObject *lookUp = scene->property("lookUp").value<QObject *>();
        QMetaObject::invokeMethod(lookUp, "open", Q_ARG(QString, word));
        return lookUp->property("sheet").value<QObject *>();
    }

    QStringList badges(QQuickWindow &window)
    {
        QStringList out;
        for (QQuickItem *b : norvind::testing::itemsNamed(window.contentItem(), QStringLiteral("countBadge")))
            out << b->property("shown").toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        loc = norvind::testing::viewTextsAndAssets();
        translation = std::make_unique<HttpStub>();
        translation->reply(
            200, QString::fromUtf8(R"([[["привет","hello",null,null,10]],null,"en"])").toUtf8());
        // The search made by the providers asks this host.
        qputenv("NORVIND_TRANSLATION_HOST", translation->origin().toString().toUtf8());
    }

    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        db->answer(QStringLiteral("search_korven_word"), kPalochkaWord,
            { korvenRow(1, kPalochkaWord), korvenRow(2, kPalochkaWord + QString::fromUtf8("н")) });
        db->answer(QStringLiteral("search_selmir_translations"), kPalochkaWord,
            { selmirRow(3, QString::fromUtf8("кIайн")) });
        db->answer(QStringLiteral("search_korven_translations"), QString::fromUtf8("привет"),
            { korvenRow(9, QString::fromUtf8("маршалла")) });
        SupabaseConfig::setClient(std::move(client));
        engine = norvind::testing::viewEngine();
    }

    void cleanup() { engine.reset(); }

    void aCyrillicWordShowsItsFourTabsAndEscapeCancels()
    {
        QQuickWindow window;
        auto scene = makeScene(window);
        QVERIFY(scene);
        QObject *sheet = openSheet(scene.get(), QString::fromUtf8("Iаьржа"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTRY_COMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
        // Searched with the palochka; shown as given.
        QCOMPARE(search()->query(), kPalochkaWord);
        auto *content = sheet->property("contentItem").value<QQuickItem *>();
        QCOMPARE(norvind::testing::itemsNamed(content, QStringLiteral("lookedUpWord"))
                     .value(0)
                     ->property("text")
                     .toString(),
            QString::fromUtf8("Iаьржа"));
        QTRY_COMPARE(badges(window), (QStringList { "2", "1", "0", "0" }));
        QTRY_COMPARE(search()->words()->count(), 2);

        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QObject *>(QStringLiteral("bottomSheetWord")));
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);
        QCOMPARE(scene->property("backs").toInt(), 0);
        QVERIFY(scene->property("lookUp").value<QObject *>());
    }

    void aLatinWordIsTranslatedAndATapOutsideCancels()
    {
        QQuickWindow window;
        auto scene = makeScene(window);
        const qsizetype asked = translation->requests().size();
        QObject *sheet = openSheet(scene.get(), QStringLiteral("hello"));
        QTRY_COMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
        QCOMPARE(translation->requests().size(), asked + 1);
        QVERIFY(translation->requests().last().url.query().contains(QStringLiteral("q=hello")));
        QCOMPARE(search()->translationWords()->count(), 1);
        QTRY_COMPARE(badges(window), (QStringList { "0", "1", "0", "0" }));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // Above the sheet, which covers the lower 70 %.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(400, 40));
        QTRY_VERIFY(!window.findChild<QObject *>(QStringLiteral("bottomSheetWord")));
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Initial);
    }

    // A page that goes while its sheet is open takes the sheet with it and cancels nothing.
    void theSheetGoesWithItsPage()
    {
        QQuickWindow window;
        auto scene = makeScene(window);
        openSheet(scene.get(), QString::fromUtf8("дош"));
        QTRY_COMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
        scene.reset();
        QTRY_VERIFY(!window.findChild<QObject *>(QStringLiteral("bottomSheetWord")));
        QCOMPARE(search()->status(), SearchWordBlocBridge::Status::Success);
    }
};

QTEST_MAIN(WordLookUpQmlTest)
#include "word_look_up_qml_test.moc"
