// The poems screen offscreen, drawn from the list holder's state: the text of an empty list or of a
// failed first read, cards and list entries with or without a recording, the like from a card (which
// opens nothing else), long titles kept on their card, the users' texts shown as written in both
// views and on the full screen, the full screen opening at the poem tapped (also made before it has a
// size), real clicks and drags on the list and the card pile of the router's page (the poem clicked
// opens, once; a drag opens nothing), a re-sort whose entries read no poem gone, and the submission
// sheet: its fields show what it sends, each opening starts empty, Escape closes its file chooser
// only, and the chooser opened from its upload button is an opaque panel in the theme's dialog
// colour, as large as the window allows, in every theme.
#include "base/providers.h"
#include "base/window_theme.h"
#include "poems/bloc/poem_bloc_bridge.h"
#include "poems/widgets/poem_entry.h"
#include "poems/widgets/poem_likes.h"
#include "routes/app_router.h"
#include "theme/theme.h"

#include "support/interface_texts.h"
#include "support/view_scene.h"

#include <firebase/functions.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

using namespace norvind::app;
using norvind::testing::itemsNamed;
using norvind::testing::textsNamed;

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

QList<PoemPtr> poemsTitled(const QStringList &titles)
{
    QList<PoemPtr> poems;
    for (const QString &t : titles)
        poems << poem(t, false, 0);
    return poems;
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

    std::unique_ptr<QObject> showBesideEscape(QQuickWindow &window)
    {
        return norvind::testing::showPageBesideEscape(*engine_, window,
            QStringLiteral("qrc:/qt-project.org/imports/Norvind/Poems/poems_cards_screen/Poems.qml"));
    }

    // The poems screen beside the Escape key, with its submission sheet opened by the plus button.
    std::unique_ptr<QObject> showSubmissionSheet(QQuickWindow &window)
    {
        auto scene = showBesideEscape(window);
        if (!scene)
            return scene;
        norvind::testing::clickItem(
            window, norvind::testing::itemNamed(window, QStringLiteral("addPoemButton")));
        if (!QTest::qWaitFor(
                [&] { return norvind::testing::itemNamed(window, QStringLiteral("titleField")); }))
            return nullptr;
        return scene;
    }

    // The title of the full-screen page that fills the view.
    static QString shownTitle(QQuickWindow &window)
    {
        QQuickItem *pages = norvind::testing::itemNamed(window, QStringLiteral("poemPages"));
        if (!pages)
            return {};
        const QRectF view = sceneRect(pages);
        for (QQuickItem *title : itemsNamed(window.contentItem(), QStringLiteral("poemTitle")))
            if (view.contains(sceneRect(title).center()))
                return title->property("text").toString();
        return {};
    }

    // The poems screen with these poems as the program shows it: a page of the router's stack, over
    // which a tap pushes the full screen; null when it could not be shown.
    std::unique_ptr<QObject> showRouted(QQuickWindow &window, const QStringList &titles)
    {
        bloc()->emit(PoemSuccess { poemsTitled(titles), std::nullopt, false });
        goRouter().go(QStringLiteral("/poems"));
        auto scene = norvind::testing::showScene(*engine_, window,
            QByteArrayLiteral("import Norvind.Base\nRouterView { router: AppRouter }"), QSize(800, 900));
        if (!scene || !QTest::qWaitForWindowExposed(&window))
            return nullptr;
        return scene;
    }

    // Switches the routed screen to its list with a click on the view toggle.
    static void clickToTheList(QQuickWindow &window, int entries)
    {
        QQuickItem *toggle = nullptr;
        QTRY_VERIFY((toggle = norvind::testing::itemNamed(window, QStringLiteral("viewToggle"))));
        norvind::testing::clickItem(window, toggle);
        QTRY_COMPARE(itemsNamed(window.contentItem(), QStringLiteral("poemListEntry")).size(), entries);
        QTRY_COMPARE(norvind::testing::itemNamed(window, QStringLiteral("list"))->opacity(), 1.0);
    }

    // The list entry that shows the title.
    static QQuickItem *entryShowing(QQuickWindow &window, const QString &title)
    {
        for (QQuickItem *entry : itemsNamed(window.contentItem(), QStringLiteral("poemListEntry")))
            for (QQuickItem *text : entry->findChildren<QQuickItem *>())
                if (text->isVisible() && text->property("text").toString() == title)
                    return entry;
        return nullptr;
    }

    // Types into a field of the submission sheet (a text field, or the text area inside a view).
    static void typeInto(QQuickWindow &window, const QString &name, const QString &text)
    {
        QQuickItem *field = norvind::testing::itemNamed(window, name);
        QVERIFY2(field, qPrintable(name));
        QQuickItem *editor = field;
        if (editor->metaObject()->indexOfProperty("cursorPosition") < 0) {
            const QList<QQuickItem *> inner = field->findChildren<QQuickItem *>();
            for (QQuickItem *child : inner)
                if (child->metaObject()->indexOfProperty("cursorPosition") >= 0) {
                    editor = child;
                    break;
                }
        }
        editor->forceActiveFocus();
        QTRY_VERIFY(editor->hasActiveFocus());
        for (const QChar c : text)
            QTest::keyClick(&window, c.toLatin1());
    }

    // Turns the mouse wheel over the window's middle until the item is wholly in the window.
    static void scrollIntoView(QQuickWindow &window, QQuickItem *item)
    {
        QVERIFY(item);
        const auto inView = [&] {
            const QRectF r = sceneRect(item);
            return r.top() >= 0 && r.bottom() <= window.height();
        };
        const QPointF at(window.width() / 2.0, window.height() / 2.0);
        for (int turn = 0; turn < 20 && !inView(); ++turn) {
            QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(&window, &wheel);
            (void)QTest::qWaitFor(inView, 300);
        }
        QVERIFY(inView());
    }

    static constexpr const char *kFields[][2] = {
        { "titleField", "title" },
        { "authorField", "author" },
        { "socialLinkField", "socialLink" },
        { "poemContentField", "content" },
    };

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
        // As the program's start does: the file dialog shows the project's chooser.
        themeFileChooser(engine_.get());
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

    void fullScreenOpensAtTheTappedPoem_data()
    {
        QTest::addColumn<int>("index");
        for (int i : { 0, 1, 2, 3 })
            QTest::addRow("poem %d of 4", i + 1) << i;
    }

    // The full screen made with its start index before it has a size.
    void fullScreenOpensAtTheTappedPoem()
    {
        QFETCH(int, index);
        const QStringList titles { QStringLiteral("Dawn"), QStringLiteral("Morning song"),
            QStringLiteral("Noon"), QStringLiteral("Evening") };
        bloc()->emit(PoemSuccess { poemsTitled(titles), std::nullopt, false });
        QQuickWindow window;
        auto page = norvind::testing::showPage(*engine_, window,
            QStringLiteral(
                "qrc:/qt-project.org/imports/Norvind/Poems/poems_fullscreen/PoemsFullScreenList.qml"),
            { { QStringLiteral("currentIndex"), index } });
        QVERIFY(page);
        QTRY_COMPARE(shownTitle(window), titles.at(index));
        QQuickItem *pages = norvind::testing::itemNamed(window, QStringLiteral("poemPages"));
        QTRY_COMPARE(pages->property("currentIndex").toInt(), index);
        QCOMPARE(shownTitle(window), titles.at(index));
        QCOMPARE(page->property("currentIndex").toInt(), index);
    }

    void aTapOnAListEntryOpensThatPoem_data()
    {
        QTest::addColumn<int>("index");
        for (int i : { 2, 1, 0, 4 })
            QTest::addRow("entry %d of 5", i + 1) << i;
    }

    // Real clicks on the view toggle and on the entry where the list shows it, on the page the router
    // shows: the full screen it pushes opens at that poem and stays there.
    void aTapOnAListEntryOpensThatPoem()
    {
        QFETCH(int, index);
        const QStringList titles { QStringLiteral("Poem Five"), QStringLiteral("Poem Four"),
            QStringLiteral("Poem Three"), QStringLiteral("Poem Two"), QStringLiteral("Poem One") };
        QQuickWindow window;
        auto scene = showRouted(window, titles);
        QVERIFY(scene);
        clickToTheList(window, 5);
        QQuickItem *entry = entryShowing(window, titles.at(index));
        QVERIFY(entry);
        norvind::testing::clickItem(window, entry);

        QCOMPARE(goRouter().depth(), 2);
        QTRY_VERIFY(!scene->property("busy").toBool());
        QTRY_COMPARE(shownTitle(window), titles.at(index));
        QQuickItem *pages = norvind::testing::itemNamed(window, QStringLiteral("poemPages"));
        QCOMPARE(pages->property("currentIndex").toInt(), index);
        QCOMPARE(pages->parentItem()->property("currentIndex").toInt(), index);
    }

    void theCardPileTakesEachGestureOnce_data()
    {
        QTest::addColumn<int>("swipes"); // upward drags on the top card first
        QTest::addColumn<QString>("click"); // then a click: on the top card, above the pile, or none
        QTest::addColumn<int>("depth"); // the router's pages after
        QTest::addColumn<QString>("title"); // the poem shown: on the full screen, else on the top card
        QTest::newRow("a click on the top card") << 0 << "card" << 2 << "Dawn";
        QTest::newRow("a drag") << 1 << "none" << 1 << "Morning song";
        QTest::newRow("two drags") << 2 << "none" << 1 << "Noon";
        QTest::newRow("a click after a drag") << 1 << "card" << 2 << "Morning song";
        QTest::newRow("a click above the pile after a drag") << 1 << "above" << 1 << "Morning song";
    }

    // Real mouse drags and clicks on the pile the router's page shows: a drag moves to the next card
    // and opens nothing, a click opens one page at the top card's poem, whatever cards lie under it.
    void theCardPileTakesEachGestureOnce()
    {
        QFETCH(int, swipes);
        QFETCH(QString, click);
        QFETCH(int, depth);
        QFETCH(QString, title);
        const QStringList titles { QStringLiteral("Dawn"), QStringLiteral("Morning song"),
            QStringLiteral("Noon"), QStringLiteral("Evening"), QStringLiteral("Night") };
        QQuickWindow window;
        auto scene = showRouted(window, titles);
        QVERIFY(scene);
        const auto topTitle = [&window] {
            QQuickItem *card = norvind::testing::itemNamed(window, QStringLiteral("currentPoemCard"));
            return card ? textsNamed(card, QStringLiteral("cardTitle")).value(0) : QString();
        };
        QTRY_COMPARE(topTitle(), QStringLiteral("Dawn"));
        QTRY_COMPARE(norvind::testing::itemNamed(window, QStringLiteral("swiper"))->opacity(), 1.0);
        const auto topCard = [&window] {
            return sceneRect(norvind::testing::itemNamed(window, QStringLiteral("currentPoemCard")));
        };
        const QRectF resting = topCard();

        for (int i = 0; i < swipes; ++i) {
            const QPoint from = resting.center().toPoint();
            QTest::mousePress(&window, Qt::LeftButton, {}, from);
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(&window, from - QPoint(0, 20 * step));
            QTest::mouseRelease(&window, Qt::LeftButton, {}, from - QPoint(0, 200));
            QCOMPARE(goRouter().depth(), 1);
            QTRY_COMPARE(topTitle(), titles.at(i + 1));
            QTRY_COMPARE(topCard(), resting); // the pile has come to rest
        }
        if (click == QLatin1String("card")) {
            norvind::testing::clickItem(
                window, norvind::testing::itemNamed(window, QStringLiteral("currentPoemCard")));
        } else if (click == QLatin1String("above")) {
            // The app bar's title, where the card swiped away went.
            const QRectF pile = sceneRect(norvind::testing::itemNamed(window, QStringLiteral("swiper")));
            QTest::mouseClick(
                &window, Qt::LeftButton, {}, QPoint(int(pile.center().x()), int(pile.top()) - 20));
        }
        QCOMPARE(goRouter().depth(), depth);
        if (depth > 1) {
            QTRY_VERIFY(!scene->property("busy").toBool());
            QTRY_COMPARE(shownTitle(window), title);
        } else {
            QCOMPARE(topTitle(), title);
        }
    }

    // Choosing an order empties the list before it is read again: the entries shown meanwhile read no
    // poem that has gone.
    void reorderingTheListReadsNoGonePoem()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("TypeError")));
        QStringList titles { QStringLiteral("Dawn"), QStringLiteral("Morning song"), QStringLiteral("Noon"),
            QStringLiteral("Evening"), QStringLiteral("Night") };
        QQuickWindow window;
        auto scene = showRouted(window, titles);
        QVERIFY(scene);
        clickToTheList(window, 5);

        norvind::testing::clickItem(
            window, norvind::testing::itemNamed(window, QStringLiteral("orderButton")));
        QQuickItem *byDate = nullptr;
        QTRY_VERIFY((byDate = norvind::testing::itemNamed(window, QStringLiteral("orderByDate"))));
        QTRY_VERIFY(
            norvind::testing::objectNamed(window, QStringLiteral("orderMenu"))->property("opened").toBool());
        norvind::testing::clickItem(window, byDate);
        // This holder's reads fail; the list read again arrives as the store would give it.
        QTRY_COMPARE(PoemBlocs::poems()->status(), PoemBlocBridge::Status::Failure);
        std::reverse(titles.begin(), titles.end());
        bloc()->emit(PoemSuccess { poemsTitled(titles), std::nullopt, false });
        QTRY_COMPARE(itemsNamed(window.contentItem(), QStringLiteral("poemListEntry")).size(), 5);
        QTRY_VERIFY(entryShowing(window, QStringLiteral("Night")));
    }

    void submissionFieldsShowWhatIsSent()
    {
        QQuickWindow window;
        auto scene = showSubmissionSheet(window);
        QVERIFY(scene);
        QObject *form = norvind::testing::objectNamed(window, QStringLiteral("poemSubmissionForm"));
        QVERIFY(form);
        for (const auto &field : kFields)
            typeInto(
                window, QString::fromLatin1(field[0]), QStringLiteral("typed ") + QLatin1String(field[1]));
        for (const auto &field : kFields)
            QCOMPARE(form->property(field[1]).toString(), QStringLiteral("typed ") + QLatin1String(field[1]));

        // Closed with Escape and opened again: the fields start empty, as the new form does.
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!norvind::testing::itemNamed(window, QStringLiteral("titleField")));
        QCOMPARE(scene->property("backs").toInt(), 0);
        norvind::testing::clickItem(
            window, norvind::testing::itemNamed(window, QStringLiteral("addPoemButton")));
        QTRY_VERIFY(norvind::testing::itemNamed(window, QStringLiteral("titleField")));
        QTRY_VERIFY((form = norvind::testing::objectNamed(window, QStringLiteral("poemSubmissionForm"))));
        for (const auto &field : kFields) {
            QQuickItem *shown = norvind::testing::itemNamed(window, QString::fromLatin1(field[0]));
            QCOMPARE(shown->property("text").toString(), QString());
            QCOMPARE(form->property(field[1]).toString(), QString());
        }
        typeInto(window, QStringLiteral("authorField"), QStringLiteral("Zelimkhan"));
        QCOMPARE(form->property("author").toString(), QStringLiteral("Zelimkhan"));
        QCOMPARE(
            norvind::testing::itemNamed(window, QStringLiteral("authorField"))->property("text").toString(),
            QStringLiteral("Zelimkhan"));
    }

    void escapeClosesTheFileChooserOnly()
    {
        QQuickWindow window;
        auto scene = showSubmissionSheet(window);
        QVERIFY(scene);
        QObject *sheet = norvind::testing::objectNamed(window, QStringLiteral("poemSubmission"));
        QObject *chooser = norvind::testing::objectNamed(window, QStringLiteral("audioFileDialog"));
        QVERIFY(sheet);
        QVERIFY(chooser);
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The button lies below the fold of the sheet's scrolling column.
        QMetaObject::invokeMethod(
            norvind::testing::itemNamed(window, QStringLiteral("uploadFileButton")), "clicked");
        QTRY_VERIFY(chooser->property("visible").toBool());

        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!chooser->property("visible").toBool());
        QVERIFY(sheet->property("visible").toBool());
        QVERIFY(norvind::testing::objectNamed(window, QStringLiteral("poemSubmissionForm")));
        // The next Escape closes the sheet; none goes back a page.
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(scene->property("backs").toInt(), 0);
    }

    void theFileChooserIsAnOpaquePanel_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("dark") << 0;
        QTest::newRow("light") << 1;
        QTest::newRow("high dark") << 2;
        QTest::newRow("yellow dark") << 3;
    }
    // The user scrolls the form to its upload button and clicks it: the chooser covers the window
    // but a margin, and where it shows nothing (the list of an empty folder) its panel is of one
    // colour, the theme's dialog colour, with nothing of the form under it showing through.
    void theFileChooserIsAnOpaquePanel()
    {
        QFETCH(int, theme);
        // The theme the views read.
        QQmlComponent reader(engine_.get());
        reader.setData("import QtQuick\nimport Norvind.Theme\nQtObject { property QtObject theme: Theme }",
            QUrl(QStringLiteral("qrc:/theme.qml")));
        std::unique_ptr<QObject> read(reader.create());
        QVERIFY(read);
        auto *themeBridge = qobject_cast<ThemeBridge *>(read->property("theme").value<QObject *>());
        QVERIFY(themeBridge);
        themeBridge->toggleTheme(theme);
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QQuickWindow window;
        auto scene = showSubmissionSheet(window);
        QVERIFY(scene);
        QObject *chooser = norvind::testing::objectNamed(window, QStringLiteral("audioFileDialog"));
        QVERIFY(chooser);
        chooser->setProperty("currentFolder", QUrl::fromLocalFile(empty.path()));
        QQuickItem *upload = norvind::testing::itemNamed(window, QStringLiteral("uploadFileButton"));
        scrollIntoView(window, upload);
        norvind::testing::clickItem(window, upload);
        QTRY_VERIFY(chooser->property("visible").toBool());

        QQuickItem *panel = nullptr;
        QTRY_VERIFY((panel = norvind::testing::itemNamed(window, QStringLiteral("fileChooserPanel"))));
        QTRY_COMPARE(sceneRect(panel), QRectF(24, 24, window.width() - 48, window.height() - 48));
        QQuickItem *list = norvind::testing::itemNamed(window, QStringLiteral("fileDialogListView"));
        QVERIFY(list);
        const QRect area = sceneRect(list).toRect().adjusted(1, 1, -1, -1);
        QVERIFY(area.height() > 200);
        const QColor panelColour = themeBridge->dialogBackground();
        QString seen;
        QTRY_VERIFY2(
            [&] {
                const QImage shown = window.grabWindow().copy(area);
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        if (shown.pixelColor(x, y) != panelColour) {
                            seen = QStringLiteral("%1 at %2,%3")
                                       .arg(shown.pixelColor(x, y).name())
                                       .arg(x)
                                       .arg(y);
                            return false;
                        }
                return true;
            }(),
            qPrintable(seen + QStringLiteral(", not ") + panelColour.name()));
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!chooser->property("visible").toBool());
    }
};

QTEST_MAIN(PoemsScreenQmlTest)
#include "poems_screen_qml_test.moc"
