// The proverbs page offscreen: the first page shows as cards beside the index bar (a proverb without
// a translation in the interface language shows alone), the information sheet opens, and a saved
// card's chip asks before the removal: cancelling keeps it saved, confirming unsaves it at once.
#include "base/providers.h"
#include "core/supabase_config.h"
#include "dictionnaries/proverbs_telvar/bloc/proverb_bloc_bridge.h"
#include "support/fake_dictionary_client.h"
#include "support/fake_favourite_callables.h"
#include "utils/globals.h"

#include "support/view_scene.h"
#include <toolkit/localization.h>

#include <QQuickWindow>
#include <QTest>

using namespace norvind::app;
using norvind::testing::FakeDictionaryClient;
using namespace norvind::testing;

// Each test installs a fake database with two proverbs and a user who has already saved the first
// one. It then shows the page in its own window on a fresh QML engine.
class ProverbPageQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<norvind::toolkit::Localization> loc;
    norvind::testing::FakeFavouriteCallables callables;

    // The page's list holder is the bridge registered under "ProverbBloc" in the providers.
    ProverbBlocBridge *holder()
    {
        return Providers::instance().lookup<ProverbBlocBridge>(QStringLiteral("ProverbBloc"));
    }

    // The button of the open removal dialog.
    static QQuickItem *button(QQuickWindow &window, const char *name)
    {
        return itemNamed(window, QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase() { loc = norvind::testing::viewTextsAndAssets(); }

    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        // Proverb 1 has only an English translation and proverb 2 only a Russian one, so the
        // English interface shows a translation under the first card alone.
        client->tables.insert(QStringLiteral("kicanash"),
            { { { QStringLiteral("id"), 1 }, { QStringLiteral("kic"), QString::fromUtf8("Дош – дато") },
                  { QStringLiteral("translation_en"), QStringLiteral("A word is silver") } },
                { { QStringLiteral("id"), 2 }, { QStringLiteral("kic"), QString::fromUtf8("Собар – деши") },
                    { QStringLiteral("translation_ru"), QString::fromUtf8("Терпение – золото") } } });
        SupabaseConfig::setClient(std::move(client));
        UserFavourites favourites;
        favourites.addFavourite(FavouriteType::proverb, QStringLiteral("1"));
        Globals::setUserFavourites(favourites);
        session().signedInUser = SessionUser { QStringLiteral("uid"), QStringLiteral("a@b.c"), {}, {} };
        callables.install();
        // The callables answer as soon as they are called, so a confirmed removal shows on the
        // chip without an open() call.
        callables.answerAtOnce = true;
        engine = viewEngine();
    }

    void cleanup() { engine.reset(); }

    void cardsBesideTheBarAndTheInformationSheet()
    {
        QQuickWindow window;
        auto page = showPage(*engine, window,
            QStringLiteral(
                "qrc:/qt-project.org/imports/Norvind/Dictionary/proverbs_telvar/screens/ProverbPage.qml"));
        QVERIFY(page);
        // QTRY because the first page arrives only after its minimum wait of the holder.
        QTRY_COMPARE(itemsNamed(window.contentItem(), QStringLiteral("proverbTile")).size(), 2);
        QVERIFY(itemsNamed(window.contentItem(), QStringLiteral("proverbsIndexBar")).size() == 1);
        QCOMPARE(textsNamed(window.contentItem(), QStringLiteral("proverbText")),
            (QStringList { QString::fromUtf8("Дош – дато"), QString::fromUtf8("Собар – деши") }));
        // English interface: the second proverb has no English translation and shows alone.
        QCOMPARE(textsNamed(window.contentItem(), QStringLiteral("proverbTranslation")),
            QStringList { QStringLiteral("A word is silver") });
        // Two rows do not fill the view: the next page comes back empty and ends the list.
        QTRY_VERIFY(holder()->hasReachedMax());

        // The sheet is found once by name. Clicking the info button must open it, with the
        // localized "kicanashInfoTitle" as its title.
        QObject *sheet = page->findChild<QObject *>(QStringLiteral("infoSheet"));
        QVERIFY(sheet);
        clickItem(window, itemsNamed(window.contentItem(), QStringLiteral("infoButton")).value(0));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("title").toString(), loc->text(QStringLiteral("kicanashInfoTitle")));
    }

    void removingAskedFirst()
    {
        QQuickWindow window;
        auto page = showPage(*engine, window,
            QStringLiteral(
                "qrc:/qt-project.org/imports/Norvind/Dictionary/proverbs_telvar/screens/ProverbPage.qml"));
        QTRY_COMPARE(itemsNamed(window.contentItem(), QStringLiteral("saveChip")).size(), 2);
        // The first chip belongs to proverb 1, which init saved, so its label must read "saved"
        // before any click.
        QQuickItem *chip = itemsNamed(window.contentItem(), QStringLiteral("saveChip")).first();
        QTRY_COMPARE(chip->property("label").toString(), loc->text(QStringLiteral("saved")));

        // The first click only opens the removal dialog. Cancelling closes it with the chip still
        // saved and no callable called.
        clickItem(window, chip);
        QQuickItem *cancel = nullptr;
        QTRY_VERIFY((cancel = button(window, "cancelButton")));
        clickItem(window, cancel);
        QTRY_VERIFY(!button(window, "cancelButton"));
        QCOMPARE(chip->property("label").toString(), loc->text(QStringLiteral("saved")));
        QVERIFY(callables.calls.isEmpty());

        // Confirming removes at once: the chip reads "save", the unsave call names the user, the
        // type 4 and the id 1, and the favourite is gone.
        clickItem(window, chip);
        QQuickItem *remove = nullptr;
        QTRY_VERIFY((remove = button(window, "removeButton")));
        clickItem(window, remove);
        QTRY_COMPARE(chip->property("label").toString(), loc->text(QStringLiteral("save")));
        QCOMPARE(callables.calls, QStringList { QStringLiteral("unsave a@b.c 4 1") });
        QVERIFY(!Globals::userFavourites().isInFavourites(FavouriteType::proverb, QStringLiteral("1")));
    }
};

// QTEST_MAIN gives a GUI application, which the tests need to show windows and send clicks.
QTEST_MAIN(ProverbPageQmlTest)
#include "proverb_page_qml_test.moc"
