// The poems screen offscreen, drawn from the list holder's state: the text of an empty list or of a
// failed first read, cards and list entries with or without a recording, the like from a card (which
// opens nothing else), long titles kept on their card, and the users' texts shown as written in both
// views and on the full screen.
#include "base/providers.h"
#include "poems/bloc/poem_bloc_bridge.h"
#include "poems/widgets/poem_entry.h"
#include "poems/widgets/poem_likes.h"

#include "support/interface_texts.h"
#include "support/view_scene.h"

#include <firebase/functions.h>

#include <QSignalSpy>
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

    std::unique_ptr<QObject> show(QQuickWindow &window, QSize size = norvind::testing::kSceneSize)
    {
        return norvind::testing::showPage(*engine_, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/Poems/poems_cards_screen/Poems.qml"), {},
            size);
    }

    static QRectF sceneRect(QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The backend takes every like and favourite; what it answers keeps what the card shows.
        for (const char *name :
            { "onIncrementPoemLikes", "onDecrementPoemLikes", "saveUserFavourite", "unSaveUserFavourite" })
            norvind::firebase::registerCallable(QStringLiteral("europe-central2"), QString::fromLatin1(name),
                [](norvind::firebase::CallableContext, QVariant) -> QCoro::Task<QVariant> {
                    co_return QVariant();
                });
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

    void aLikeOnACardOpensNothingElse()
    {
        QQuickWindow window;
        auto page = show(window);
        QVERIFY(page);
        bloc()->emit(PoemSuccess { { poem("A", false, 0) }, std::nullopt, false });
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = norvind::testing::itemNamed(window, QStringLiteral("currentPoemCard"))));
        QSignalSpy opened(card, SIGNAL(opened()));
        norvind::testing::clickItem(
            window, norvind::testing::itemNamed(window, QStringLiteral("cardLikeButton")));
        QTRY_COMPARE(
            norvind::testing::itemNamed(window, QStringLiteral("likeCount"))->property("value").toInt(), 1);
        QTest::qWait(50);
        QCOMPARE(opened.count(), 0);
        // The rest of the card opens the poem.
        norvind::testing::clickItem(window, norvind::testing::itemNamed(window, QStringLiteral("cardTitle")));
        QCOMPARE(opened.count(), 1);
    }

    void aLongTitleStaysOnItsCard()
    {
        QQuickWindow window;
        auto page = show(window, QSize(420, 800));
        QVERIFY(page);
        PoemPtr p = poem(QStringLiteral("Даймохкан илли ").repeated(30), true, 0);
        p->author = QStringLiteral("Абузар Айдамиров ").repeated(20);
        p->socialLink = QStringLiteral("https://example.org/") + QString(300, QLatin1Char('a'));
        bloc()->emit(PoemSuccess { { p }, std::nullopt, false });
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = norvind::testing::itemNamed(window, QStringLiteral("currentPoemCard"))));
        QTest::qWait(50);
        const QRectF bounds = sceneRect(card);
        for (const char *name : { "cardTitle", "cardAuthor", "audioIcon", "cardSocialLink" }) {
            QQuickItem *item = norvind::testing::itemNamed(window, QString::fromLatin1(name));
            QVERIFY2(item, name);
            QVERIFY2(bounds.contains(sceneRect(item)), name);
        }
    }

    void userTextsShownAsWritten_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("shown");
        QTest::newRow("cards") << "cards" << 4; // publisher, title, author, social link
        QTest::newRow("list") << "list" << 3; // title, author, text
        QTest::newRow("full screen") << "details" << 4; // title, author, text, social link
    }

    void userTextsShownAsWritten()
    {
        QFETCH(QString, view);
        QFETCH(int, shown);
        const QString markup = norvind::testing::kUserMarkup;
        PoemPtr p = poem(markup, false, 0);
        p->author = markup;
        p->publisherName = markup;
        p->content = markup + QStringLiteral("\\n") + markup;
        p->socialLink = QStringLiteral("https://example.org/") + markup;
        PoemEntry entry(p); // outlives the page that shows it
        QQuickWindow window;
        std::unique_ptr<QObject> page;
        if (view == QLatin1String("details")) {
            page = norvind::testing::showPage(*engine_, window,
                QStringLiteral("qrc:/qt-project.org/imports/Norvind/Poems/poems_fullscreen/PoemDetails.qml"),
                { { QStringLiteral("poem"), QVariant::fromValue(&entry) } });
            QVERIFY(page);
        } else {
            page = show(window);
            QVERIFY(page);
            bloc()->emit(PoemSuccess { { p }, std::nullopt, false });
            QTRY_VERIFY(norvind::testing::itemNamed(window, QStringLiteral("currentPoemCard")));
        }
        if (view == QLatin1String("list")) {
            norvind::testing::clickItem(
                window, norvind::testing::itemNamed(window, QStringLiteral("viewToggle")));
            QTRY_COMPARE(itemsNamed(window.contentItem(), QStringLiteral("poemListEntry")).size(), 1);
        }
        norvind::testing::verifyShownAsWritten(window.contentItem(), shown);
    }
};

QTEST_MAIN(PoemsScreenQmlTest)
#include "poems_screen_qml_test.moc"
