// The poems screen offscreen, drawn from the list holder's state: the text of an empty list or of a
// failed first read, cards and list entries with or without a recording, and the like from a card.
#include "base/providers.h"
#include "poems/bloc/poem_bloc_bridge.h"
#include "poems/widgets/poem_likes.h"

#include "support/interface_texts.h"
#include "support/view_scene.h"

#include <QTest>

using namespace norvind::app;
using norvind::testing::itemsNamed;

namespace {

PoemPtr poem(const QString &title, bool audio, qint64 likes)
{
    auto p = std::make_shared<Poem>();
    p->title = title;
    p->author = QStringLiteral("Author");
    p->content = QStringLiteral("one\\ntwo");
    p->likes = likes;
    p->haveILikedThisPoem = false;
    if (audio)
        p->mediaLink = QStringLiteral("https://example.org/a.mp3");
    return p;
}

} // namespace

class PoemsScreenQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<norvind::toolkit::Localization> loc_;

    PoemBloc *bloc() { return PoemBlocs::poems()->bloc(); }

    std::unique_ptr<QObject> show(QQuickWindow &window)
    {
        return norvind::testing::showPage(*engine_, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/Poems/poems_cards_screen/Poems.qml"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        loc_ = norvind::testing::englishInterfaceTexts();
        engine_ = std::make_unique<QQmlEngine>();
    }

    void init()
    {
        // A holder whose reads always fail: the test sets its states itself.
        Providers::instance().clear();
        Providers::instance().add(QStringLiteral("PoemBloc"), [] {
            return std::make_unique<PoemBlocBridge>(std::make_unique<PoemBloc>(
                []() -> norvind::firebase::CollectionReference { throw std::runtime_error("no store"); }));
        });
    }

    void messages_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("text");
        QTest::newRow("no poem") << false << "Empty";
        QTest::newRow("first read failed") << true << "There is an error, please try later";
    }

    void messages()
    {
        QFETCH(bool, failed);
        QFETCH(QString, text);
        QQuickWindow window;
        auto page = show(window);
        QVERIFY(page);
        if (!failed)
            bloc()->emit(PoemSuccess { {}, std::nullopt, false });
        QTRY_COMPARE(norvind::testing::textsNamed(window.contentItem(), QStringLiteral("poemsMessage")),
            QStringList { text });
    }

    void cardsAndListShowTheRecording()
    {
        QQuickWindow window;
        auto page = show(window);
        QVERIFY(page);
        bloc()->emit(PoemSuccess { { poem("A", true, 0), poem("B", false, 3) }, std::nullopt, false });
        QTRY_VERIFY(norvind::testing::itemNamed(window, QStringLiteral("currentPoemCard")));
        QCOMPARE(itemsNamed(window.contentItem(), QStringLiteral("audioIcon")).size(), 1);
        // The like from 0 shows 1 at once.
        QQuickItem *count = norvind::testing::itemNamed(window, QStringLiteral("likeCount"));
        QCOMPARE(count->property("value").toInt(), 0);
        norvind::testing::clickItem(
            window, norvind::testing::itemNamed(window, QStringLiteral("cardLikeButton")));
        QTRY_COMPARE(count->property("value").toInt(), 1);

        norvind::testing::clickItem(
            window, norvind::testing::itemNamed(window, QStringLiteral("viewToggle")));
        QTRY_COMPARE(itemsNamed(window.contentItem(), QStringLiteral("poemListEntry")).size(), 2);
    }
};

QTEST_MAIN(PoemsScreenQmlTest)
#include "poems_screen_qml_test.moc"
