// The Korven and Selmir paged word lists and the custom words over a scripted database: every
// transition of the list holders, the 250 ms first page, overlapping answers and stale lists.
#include "core/supabase_config.h"
#include "dictionnaries/korsel_telvar/custom_word_bloc/custom_word_bloc.h"
#include "dictionnaries/korsel_telvar/korven_bloc/korven_word_bloc.h"
#include "dictionnaries/korsel_telvar/selmir_bloc/selmir_word_bloc.h"
#include "support/fake_dictionary_client.h"

#include <QElapsedTimer>
#include <QTest>

using namespace norvind::app;
using norvind::testing::customRow;
using norvind::testing::FakeDictionaryClient;
using norvind::testing::Gate;
using norvind::testing::korvenRow;
using norvind::testing::selmirRow;

namespace {

// n rows whose words begin with the letter, numbered from `first`.
norvind::supabase::Rows korvenRows(const QString &letter, int n, int first = 0)
{
    norvind::supabase::Rows rows;
    // Each word is the letter followed by its number padded to five digits, so korvenRows("б", 37,
    // 100) gives ids 100 to 136 with the words "б00100" to "б00136". The padding keeps words of
    // one letter in numeric order as text.
    for (int i = 0; i < n; ++i)
        rows << korvenRow(first + i, letter + QStringLiteral("%1").arg(first + i, 5, 10, QLatin1Char('0')));
    return rows;
}

using KS = korven::WordSuccess;
using KL = korven::WordByLetterSuccess;

} // namespace

// Each test gets a fresh fake client and a fresh holder from init, so requests, tables and the
// emission count never carry over from one test to the next.
class WordListBlocsTest : public QObject {
    Q_OBJECT

    FakeDictionaryClient *db = nullptr;
    std::unique_ptr<KorvenWordBloc> bloc;
    // Counts every state the holder emits to the listener set up in init. A test compares it
    // before and after an event to see whether a new state went out.
    int emitted = 0;
    // Cancelled in cleanup before the holder is destroyed, so the listener, which captures this,
    // is detached first.
    norvind::toolkit::Subscription sub;

    // Ranges of the requests, as "from-to".
    QStringList ranges() const
    {
        // Reads r.query.range without a check, so it is only used where every logged request
        // carries a range. Both ends are inclusive, so "0-59" is a page of 60.
        QStringList out;
        for (const auto &r : db->log)
            out << QStringLiteral("%1-%2").arg(r.query.range->first).arg(r.query.range->second);
        return out;
    }
    // std::get throws std::bad_variant_access when the holder is in another state, so a wrong
    // state makes the test fail here instead of comparing the wrong fields.
    template <typename S> const S &as() const { return std::get<S>(bloc->state()); }
    // Brings the holder to the first page of 60 words.
    void toFirstPage()
    {
        // QTRY_VERIFY because the first page is held back at least 250 ms. The log is cleared
        // afterwards, so ranges() in the caller shows only the requests made after the first page.
        bloc->add(korven::WordFetch {});
        QTRY_VERIFY(std::holds_alternative<KS>(bloc->state()));
        db->log.clear();
    }
    void toLetter(const QString &letter)
    {
        // A plain QVERIFY is enough because letter pages have no minimum wait, and the fake
        // answers before add returns unless a gate holds it.
        bloc->add(korven::WordFetchByLetter { letter });
        QVERIFY(std::holds_alternative<KL>(bloc->state()));
        db->log.clear();
    }

private Q_SLOTS:
    void init()
    {
        // db keeps a plain pointer into the client, which is then handed over to SupabaseConfig.
        // The tests inspect and script the fake through this pointer.
        auto client = std::make_unique<FakeDictionaryClient>();
        db = client.get();
        // 170 words: 60 + 100 + 10, then nothing; "б" has 37, "в" exactly 100.
        db->tables.insert(QStringLiteral("korven_telvar"),
            korvenRows(QString::fromUtf8("а"), 33) + korvenRows(QString::fromUtf8("б"), 37, 100)
                + korvenRows(QString::fromUtf8("в"), 100, 200));
        SupabaseConfig::setClient(std::move(client));
        bloc = std::make_unique<KorvenWordBloc>();
        emitted = 0;
        sub = bloc->listen([this](const korven::WordState &) { ++emitted; });
    }
    void cleanup()
    {
        sub.cancel();
        bloc.reset();
    }

    // The request goes out at once while the state stays WordInitial. Only the answer is held
    // back, so the time measured from before add must reach 250 ms once the success state appears.
    void firstPageWaitsAtLeast250ms()
    {
        QElapsedTimer clock;
        clock.start();
        bloc->add(korven::WordFetch {});
        QCOMPARE(ranges(), QStringList { QStringLiteral("0-59") }); // sent at once
        QVERIFY(std::holds_alternative<korven::WordInitial>(bloc->state()));
        QTRY_VERIFY(std::holds_alternative<KS>(bloc->state()));
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(as<KS>().words.size(), 60);
        QVERIFY(!as<KS>().hasReachedMax);
        QCOMPARE(db->log.front().query.table, QStringLiteral("korven_telvar"));
        QCOMPARE(db->log.front().query.order->column, QStringLiteral("sort_key"));
        // firstPage() keeps the 60 words of the first page apart from the growing list, and
        // retakeShowsTheFirstPage restores the list from it.
        QCOMPARE(bloc->firstPage().size(), 60);
    }

    // Only 10 rows exist, fewer than the page of 60, yet hasReachedMax stays false: the holder
    // ends a list only on an empty answer, not on a short one.
    void aShortFirstPageDoesNotEndTheList()
    {
        db->tables[QStringLiteral("korven_telvar")] = korvenRows(QString::fromUtf8("а"), 10);
        bloc->add(korven::WordFetch {});
        QTRY_VERIFY(std::holds_alternative<KS>(bloc->state()));
        QCOMPARE(as<KS>().words.size(), 10);
        QVERIFY(!as<KS>().hasReachedMax);
    }

    // Each next page starts at the number of words already held and asks for 100. So 60 gives
    // 60-159 and 160 gives 160-259; after the short page, 170 gives 170-269, which comes back
    // empty. These pages answer without the 250 ms wait, so plain checks follow each add.
    void nextPagesUntilAnEmptyOne()
    {
        toFirstPage();
        bloc->add(korven::WordFetch {});
        QCOMPARE(as<KS>().words.size(), 160);
        bloc->add(korven::WordFetch {}); // a short page of 10 does not end the list
        QCOMPARE(as<KS>().words.size(), 170);
        QVERIFY(!as<KS>().hasReachedMax);
        bloc->add(korven::WordFetch {}); // empty: the end, same list
        QCOMPARE(as<KS>().words.size(), 170);
        QVERIFY(as<KS>().hasReachedMax);
        QCOMPARE(ranges(),
            (QStringList { QStringLiteral("60-159"), QStringLiteral("160-259"), QStringLiteral("170-269") }));
        bloc->add(korven::WordFetch {}); // at the end: no query
        QCOMPARE(db->log.size(), 3);
        QCOMPARE(bloc->firstPage().size(), 60); // later pages leave the first page alone
    }

    void lettersFromAnyState_data()
    {
        QTest::addColumn<int>("from"); // 0 initial, 1 success, 2 failure, 3 another letter
        QTest::newRow("initial") << 0;
        QTest::newRow("success") << 1;
        QTest::newRow("failure") << 2;
        QTest::newRow("another letter") << 3;
    }
    // In each of the four starting states, a failure included, a letter is accepted and starts
    // over at offset 0 rather than continuing the list shown before.
    void lettersFromAnyState()
    {
        QFETCH(int, from);
        if (from == 1)
            toFirstPage();
        // The failing fake turns this letter request into WordFailure. fails is cleared right
        // after, so the fetch checked below succeeds.
        if (from == 2) {
            db->fails = [](const auto &) { return true; };
            bloc->add(korven::WordFetchByLetter { QString::fromUtf8("б") });
            QVERIFY(std::holds_alternative<korven::WordFailure>(bloc->state()));
            db->fails = nullptr;
        }
        if (from == 3)
            toLetter(QString::fromUtf8("в"));
        // The set-up branches may have logged requests, so the log is cleared to keep only the
        // request of the checked fetch.
        db->log.clear();
        bloc->add(korven::WordFetchByLetter { QString::fromUtf8("б") });
        // 37 words: the end at once, no minimum wait.
        QCOMPARE(as<KL>().words.size(), 37);
        QVERIFY(as<KL>().hasReachedMax);
        QCOMPARE(*bloc->currentLetter(), QString::fromUtf8("б"));
        // Letter requests use a prefix match on the word1 column and ask for a letter page of 100
        // rows, 0-99.
        QCOMPARE(db->log.front().query.ilikePrefix->column, QStringLiteral("word1"));
        QCOMPARE(db->log.front().query.ilikePrefix->prefix, QString::fromUtf8("б"));
        QCOMPARE(ranges(), QStringList { QStringLiteral("0-99") });
        // lastByLetterPage holds only the rows of the latest letter answer, here all 37.
        QCOMPARE(bloc->lastByLetterPage().size(), 37);
    }

    // With exactly 100 rows the page is full, so the end is not known yet. A WordFetch in the
    // letter state continues that letter at 100-199 and gets nothing. Only then is hasReachedMax
    // set, and the 100 words stay unchanged.
    void aFullLetterPageNeedsAnEmptyAnswer()
    {
        toLetter(QString::fromUtf8("в"));
        QCOMPARE(as<KL>().words.size(), 100);
        QVERIFY(!as<KL>().hasReachedMax);
        bloc->add(korven::WordFetch {});
        QCOMPARE(ranges(), QStringList { QStringLiteral("100-199") });
        QCOMPARE(as<KL>().words.size(), 100);
        QVERIFY(as<KL>().hasReachedMax);
        bloc->add(korven::WordFetch {}); // at the end: no query
        QCOMPARE(db->log.size(), 1);
    }

    // Although "б" is already at its end, asking for the same letter again is not skipped: it asks
    // for 37-136, the offset after the 37 words held. The empty answer leaves the state as it was,
    // so the emission count does not move, while lastByLetterPage becomes empty.
    void theSameLetterAppendsEvenAtTheEnd()
    {
        toLetter(QString::fromUtf8("б"));
        const int before = emitted;
        bloc->add(korven::WordFetchByLetter { QString::fromUtf8("б") });
        QCOMPARE(ranges(), QStringList { QStringLiteral("37-136") });
        QCOMPARE(emitted, before); // empty: the same state, not emitted again
        QVERIFY(bloc->lastByLetterPage().isEmpty());
    }

    // When the request for a new letter fails, the state becomes WordFailure, but currentLetter
    // still names the letter of the last list that loaded.
    void aFailedLetterKeepsTheCurrentLetter()
    {
        toLetter(QString::fromUtf8("б"));
        db->fails = [](const auto &) { return true; };
        bloc->add(korven::WordFetchByLetter { QString::fromUtf8("в") });
        QVERIFY(std::holds_alternative<korven::WordFailure>(bloc->state()));
        QCOMPARE(*bloc->currentLetter(), QString::fromUtf8("б"));
    }

    // QTRY_VERIFY because the failure of the first page also comes after its wait. In WordFailure
    // a WordFetch sends nothing. Only ReinitializeBloc brings back WordInitial with an empty
    // current letter, and from there the first page loads again.
    void aFailureIgnoresFetchesUntilReinitialised()
    {
        db->fails = [](const auto &) { return true; };
        bloc->add(korven::WordFetch {});
        QTRY_VERIFY(std::holds_alternative<korven::WordFailure>(bloc->state()));
        db->fails = nullptr;
        db->log.clear();
        bloc->add(korven::WordFetch {});
        QVERIFY(db->log.isEmpty());
        // The retry: reinitialise, then the first page again.
        bloc->add(korven::ReinitializeBloc {});
        QVERIFY(std::holds_alternative<korven::WordInitial>(bloc->state()));
        QCOMPARE(*bloc->currentLetter(), QString());
        bloc->add(korven::WordFetch {});
        QTRY_VERIFY(std::holds_alternative<KS>(bloc->state()));
        QCOMPARE(as<KS>().words.size(), 60);
    }

    // After a reinitialisation, a WordFetch starts the alphabetical first page at 0-59 instead of
    // continuing the previous letter, whose last page has been cleared.
    void reinitialiseAfterALetterStartsTheAlphabeticalList()
    {
        toLetter(QString::fromUtf8("б"));
        bloc->add(korven::ReinitializeBloc {});
        QVERIFY(bloc->lastByLetterPage().isEmpty());
        bloc->add(korven::WordFetch {});
        QTRY_VERIFY(std::holds_alternative<KS>(bloc->state()));
        QCOMPARE(ranges(), QStringList { QStringLiteral("0-59") });
    }

    // WordRetakeToPrecedentState goes back from a letter to the 60 words kept by firstPage() and
    // marks that list as not ended.
    void retakeShowsTheFirstPage()
    {
        toFirstPage();
        toLetter(QString::fromUtf8("б"));
        bloc->add(korven::WordRetakeToPrecedentState {});
        QCOMPARE(as<KS>().words, bloc->firstPage());
        QVERIFY(!as<KS>().hasReachedMax);
    }

    void aSecondFetchWhileAPageIsOnItsWayIsIgnored()
    {
        // Several scroll notifications at the bottom arrive while the next page loads: asking for
        // the same offset again would only load that page twice, so the second fetch is dropped.
        toFirstPage();
        // The gate holds every answer until open(), so the second fetch is made while the first is
        // still pending. Only one 60-159 request is logged, and the list grows by one page.
        Gate gate;
        db->gateFor = [&gate](const auto &) { return &gate; };
        bloc->add(korven::WordFetch {});
        bloc->add(korven::WordFetch {});
        gate.open();
        QCOMPARE(ranges(), QStringList { QStringLiteral("60-159") });
        QCOMPARE(as<KS>().words.size(), 160);
        db->gateFor = nullptr;
        bloc->add(korven::WordFetch {}); // once it has arrived, the next page goes out again
        QCOMPARE(ranges(), (QStringList { QStringLiteral("60-159"), QStringLiteral("160-259") }));
    }

    void anAnswerForAListNoLongerShownIsDropped()
    {
        // A letter answering after a later letter: the later one stays.
        Gate slow;
        // Only the request for "б" is held, so "в" answers at once and becomes the list. When the
        // "б" answer is released afterwards, it neither replaces the 100 words nor changes the
        // current letter.
        db->gateFor = [&slow](const FakeDictionaryClient::Request &r) {
            return r.query.ilikePrefix && r.query.ilikePrefix->prefix == QString::fromUtf8("б") ? &slow
                                                                                                : nullptr;
        };
        bloc->add(korven::WordFetchByLetter { QString::fromUtf8("б") });
        bloc->add(korven::WordFetchByLetter { QString::fromUtf8("в") });
        QCOMPARE(as<KL>().words.size(), 100);
        slow.open();
        QCOMPARE(as<KL>().words.size(), 100);
        QCOMPARE(*bloc->currentLetter(), QString::fromUtf8("в"));

        // A page of the alphabetical list answering after a letter was chosen.
        bloc->add(korven::ReinitializeBloc {});
        db->gateFor = nullptr;
        toFirstPage();
        Gate page;
        // Now the alphabetical pages are held while letter requests pass. The 60-159 page is asked
        // for and "б" loads its 37 words in the meantime. The late page, once released, leaves the
        // letter list untouched.
        db->gateFor = [&page](const FakeDictionaryClient::Request &r) {
            return r.query.ilikePrefix ? nullptr : &page;
        };
        bloc->add(korven::WordFetch {});
        bloc->add(korven::WordFetchByLetter { QString::fromUtf8("б") });
        page.open();
        QVERIFY(std::holds_alternative<KL>(bloc->state()));
        QCOMPARE(as<KL>().words.size(), 37);
    }

    void theSelmirTwinUsesItsOwnTableAndLetters()
    {
        // Only "Баба" begins with "Б", so the letter list has one word. The Selmir holder queries
        // selmir_telvar with a prefix on its word column and answers before add returns.
        db->tables.insert(QStringLiteral("selmir_telvar"),
            { selmirRow(1, QString::fromUtf8("Аба")), selmirRow(2, QString::fromUtf8("Баба")) });
        SelmirWordBloc selmir;
        selmir.add(selmir::WordFetchByLetterSelmir { QString::fromUtf8("Б") });
        const auto &s = std::get<selmir::WordByLetterSuccess>(selmir.state());
        QCOMPARE(s.words.size(), 1);
        QCOMPARE(s.words.front()->word, QString::fromUtf8("Баба"));
        QCOMPARE(db->log.back().query.table, QStringLiteral("selmir_telvar"));
        QCOMPARE(db->log.back().query.ilikePrefix->column, QStringLiteral("word"));
        QCOMPARE(db->log.back().query.ilikePrefix->prefix, QString::fromUtf8("Б"));
        selmir.add(selmir::ReinitializeBloc {});
        QVERIFY(std::holds_alternative<selmir::SelmirWordInitial>(selmir.state()));
    }

    void customWordsLoadAndKeepTheirListOnFailure()
    {
        db->tables.insert(QStringLiteral("custom_words"),
            { customRow(1, QString::fromUtf8("дош")), customRow(2, QString::fromUtf8("мотт")) });
        // Two custom rows load into CustomWordLoaded. When a later load fails, the state turns to
        // CustomWordFailure, but customWords() still returns the two words of the last success.
        CustomWordBloc custom;
        QVERIFY(std::holds_alternative<CustomWordInitial>(custom.state()));
        custom.add(LoadCustomWords {});
        QVERIFY(std::holds_alternative<CustomWordLoaded>(custom.state()));
        QCOMPARE(custom.customWords().size(), 2);
        db->fails = [](const auto &) { return true; };
        custom.add(LoadCustomWords {});
        QVERIFY(std::holds_alternative<CustomWordFailure>(custom.state()));
        QCOMPARE(custom.customWords().size(), 2);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a core application without a GUI. Its event loop is what
// the QTRY macros spin while held answers arrive.
QTEST_GUILESS_MAIN(WordListBlocsTest)
#include "word_list_blocs_test.moc"
