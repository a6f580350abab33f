// The favourites tabs' loaders over a scripted database: no ids, no request; only Selmir ids, one
// request; the words in the order Korven, Selmir, custom; an unsaved entry leaves its tab; a failed
// read ends in a failure; a read that ends after its tab went changes nothing.
#include "core/supabase_config.h"
#include "dictionnaries/korsel_telvar/widgets/word_entry.h"
#include "dictionnaries/proverbs_telvar/widgets/proverb_entry.h"
#include "favourites/saved_entries_loader.h"
#include "support/fake_dictionary_client.h"
#include "support/fake_favourite_callables.h"
#include "utils/globals.h"

#include <QMetaEnum>
#include <QTest>

using namespace norvind::app;
using norvind::testing::customRow;
using norvind::testing::FakeDictionaryClient;
using norvind::testing::Gate;
using norvind::testing::korvenRow;
using norvind::testing::selmirRow;

namespace {

// "kind id" of each word shown.
QStringList words(const SavedEntriesLoader &loader)
{
    // Each row reads "<kind> <id>", with the kind's enum key lowered, so a Selmir word with id 1
    // reads "selmir 1"; the tests compare these lists in the order the loader holds its entries.
    QStringList out;
    for (int i = 0; i < loader.entries()->count(); ++i) {
        auto *e = qobject_cast<WordEntry *>(loader.entries()->entryAt(i));
        const char *kind = QMetaEnum::fromType<WordEntry::Kind>().valueToKey(int(e->kind()));
        out << QString::fromLatin1(kind).toLower() + QLatin1Char(' ') + QString::number(e->wordId());
    }
    return out;
}

} // namespace

// QtTest runs init before every test slot, so each test starts with a fresh scripted database,
// empty favourites and the same signed-in user.
class SavedEntriesLoaderTest : public QObject {
    Q_OBJECT

    FakeDictionaryClient *db = nullptr;
    // Installed in init; its calls list records each unsave the entries send, in the order they
    // were sent.
    norvind::testing::FakeFavouriteCallables callables;

    // Adds the ids to the global favourites in the order given; the loaders' own order is then
    // checked against that, not assumed to match it.
    static void save(int type, const QStringList &ids)
    {
        for (const QString &id : ids)
            Globals::userFavourites().addFavourite(type, id);
    }

private Q_SLOTS:
    // Ownership of the client moves into SupabaseConfig; db keeps a plain pointer so the tests can
    // still read its request log and script failures and gates afterwards.
    void init()
    {
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        // Korven rows 1 and 2, Selmir row 1 and custom row 3 back the word tests; the kicanash row
        // with id 4 backs the proverb tests.
        db->tables.insert(QStringLiteral("korven_telvar"),
            { korvenRow(1, QString::fromUtf8("а")), korvenRow(2, QString::fromUtf8("б")) });
        db->tables.insert(QStringLiteral("selmir_telvar"), { selmirRow(1, QString::fromUtf8("в")) });
        db->tables.insert(QStringLiteral("custom_words"), { customRow(3, QString::fromUtf8("г")) });
        db->tables.insert(QStringLiteral("kicanash"),
            { { { QStringLiteral("id"), 4 }, { QStringLiteral("kic"), QString::fromUtf8("Кица") } } });
        SupabaseConfig::setClient(std::move(client));
        // Emptied before each test, since favourites are global and would otherwise carry over
        // between tests.
        Globals::setUserFavourites(UserFavourites::empty());
        session().signedInUser = SessionUser { QStringLiteral("uid"), QStringLiteral("a@b.c"), {}, {} };
        callables.install();
        callables.answerAtOnce = true;
    }

    // With nothing saved, each of the three loaders must still end Loaded with no entries and
    // without one read reaching the database.
    void noFavouritesNoRequest()
    {
        SavedWordsLoader wordsLoader;
        SavedProverbsLoader proverbs;
        SavedPhrasesLoader phrases;
        // A new loader already reports Loading before load is called.
        QCOMPARE(wordsLoader.status(), SavedEntriesLoader::Status::Loading);
        for (SavedEntriesLoader *l :
            std::initializer_list<SavedEntriesLoader *> { &wordsLoader, &proverbs, &phrases }) {
            l->load();
            // QTRY_COMPARE keeps processing events until the status matches or its timeout runs
            // out, so the asynchronous finish is waited for.
            QTRY_COMPARE(l->status(), SavedEntriesLoader::Status::Loaded);
            QCOMPARE(l->entries()->count(), 0);
        }
        QVERIFY(db->log.isEmpty());
    }

    // A single saved Selmir id must cause exactly one read, on the Selmir table; the empty Korven
    // and custom kinds are skipped.
    void onlySelmirIdsOneRequest()
    {
        save(FavouriteType::selmirWord, { "1" });
        SavedWordsLoader loader;
        loader.load();
        QTRY_COMPARE(loader.status(), SavedEntriesLoader::Status::Loaded);
        QCOMPARE(db->log.size(), 1);
        QCOMPARE(db->log.front().name, QStringLiteral("selmir_telvar"));
        QCOMPARE(words(loader), QStringList { QStringLiteral("selmir 1") });
    }

    // Saved in the order custom, Selmir, Korven, with Korven ids "2" before "1", yet the reads run
    // Korven, Selmir, custom and "korven 1" comes before "korven 2".
    void wordsInTheOrderKorvenSelmirCustom()
    {
        save(FavouriteType::customWord, { "3" });
        save(FavouriteType::selmirWord, { "1" });
        save(FavouriteType::korvenWord, { "2", "1" });
        SavedWordsLoader loader;
        loader.load();
        QTRY_COMPARE(loader.status(), SavedEntriesLoader::Status::Loaded);
        QStringList tables;
        for (const auto &r : db->log)
            tables << r.name;
        QCOMPARE(tables,
            (QStringList { QStringLiteral("korven_telvar"), QStringLiteral("selmir_telvar"),
                QStringLiteral("custom_words") }));
        QCOMPARE(words(loader),
            (QStringList { QStringLiteral("korven 1"), QStringLiteral("korven 2"), QStringLiteral("selmir 1"),
                QStringLiteral("custom 3") }));
    }

    // remove returns true at once; the entry then leaves the list, and a single unsave call is
    // recorded for the signed-in user.
    void anUnsavedEntryLeavesItsTab()
    {
        save(FavouriteType::korvenWord, { "1", "2" });
        SavedWordsLoader loader;
        loader.load();
        QTRY_COMPARE(loader.entries()->count(), 2);
        auto *first = qobject_cast<WordEntry *>(loader.entries()->entryAt(0));
        QVERIFY(first->isSaved());
        QVERIFY(first->remove());
        QTRY_COMPARE(words(loader), QStringList { QStringLiteral("korven 2") });
        QCOMPARE(callables.calls, QStringList { QStringLiteral("unsave a@b.c 1 1") });
        // The last one too: the tab is empty.
        QVERIFY(qobject_cast<WordEntry *>(loader.entries()->entryAt(0))->remove());
        // Removing the last entry leaves an empty list, but the status stays Loaded rather than
        // going back to Loading or to Failed.
        QTRY_COMPARE(loader.entries()->count(), 0);
        QCOMPARE(loader.status(), SavedEntriesLoader::Status::Loaded);
    }

    // Only an unsave takes an entry off the tab; a notification that the entry is saved leaves it
    // where it is.
    void aSavedProverbStays()
    {
        save(FavouriteType::proverb, { "4" });
        SavedProverbsLoader loader;
        loader.load();
        QTRY_COMPARE(loader.entries()->count(), 1);
        auto *entry = qobject_cast<ProverbEntry *>(loader.entries()->entryAt(0));
        QVERIFY(entry->isSaved());
        // A save elsewhere notifies too; the entry stays.
        entry->proverb()->changeIsSaved(true);
        // Gives any queued reaction to the change 10 ms to run before the count is checked.
        QTest::qWait(10);
        QCOMPARE(loader.entries()->count(), 1);
    }

    void aFailedReadShowsTheFailure()
    {
        save(FavouriteType::expression, { "5" });
        // Every request fails, whatever it asks for.
        db->fails = [](const auto &) { return true; };
        SavedPhrasesLoader loader;
        loader.load();
        QTRY_COMPARE(loader.status(), SavedEntriesLoader::Status::Failed);
    }

    // The gate holds the read open while the loader is destroyed; opening it afterwards finishes
    // the read with no loader left to receive it.
    void aReadEndingAfterItsTabWentChangesNothing()
    {
        save(FavouriteType::proverb, { "4" });
        Gate gate;
        db->gateFor = [&gate](const auto &) { return &gate; };
        auto loader = std::make_unique<SavedProverbsLoader>();
        loader->load();
        // Destroys the loader while its single read is still held at the gate.
        loader.reset();
        gate.open();
        // Still one logged request: the read that finished late did not start another.
        QCOMPARE(db->log.size(), 1);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(SavedEntriesLoaderTest)
#include "saved_entries_loader_test.moc"
