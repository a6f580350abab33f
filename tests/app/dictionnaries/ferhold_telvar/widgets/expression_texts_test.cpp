// The texts of an expression's card, details sheet and share text in each interface language, and
// the saving of an expression from its sheet.
#include "core/locator.h"
#include "dictionnaries/ferhold_telvar/widgets/expression_entry.h"
#include "dictionnaries/ferhold_telvar/widgets/expression_texts.h"
#include "support/fake_favourite_callables.h"
#include "utils/globals.h"

#include <plugins/preferences.h>

#include <QTemporaryDir>
#include <QTest>

using namespace norvind;
using namespace norvind::app;

namespace {

using Fields = QVariantMap;

// Builds an Expression as a database row would give it. The id is always 5, and the word is "W"
// unless the fields name one. That id is the favourite key "5" that savingFromTheSheet looks for,
// and "W" is the first line of every shareText expectation.
std::shared_ptr<Expression> expression(const Fields &fields)
{
    Fields row = fields;
    // Overwrites any id in the fields, so a data row cannot change it.
    row.insert(QStringLiteral("id"), 5);
    if (!row.contains(QStringLiteral("word")))
        row.insert(QStringLiteral("word"), QStringLiteral("W"));
    return Expression::fromSupabase(row);
}

// Flattens each tag into "kind:text" so that a data row can compare all of them with one
// QStringList. For example, a synonym "s" becomes "syn:s".
QStringList tagTexts(const Expression &e)
{
    QStringList out;
    for (const auto &t : expression_texts::tags(e))
        out << t.kind + QLatin1Char(':') + t.text;
    return out;
}

// "number|text|example", with "-" for none.
QStringList blockTexts(const Expression &e)
{
    QStringList out;
    // An example that is present but empty comes out as none ("-"), while an empty translation
    // still makes a block with empty text. The row "first present but empty, empty example"
    // expects "-||-".
    for (const auto &b : expression_texts::blocks(e))
        out << (b.number ? QString::number(*b.number) : QStringLiteral("-")) + QLatin1Char('|') + b.text
                + QLatin1Char('|') + b.example.value_or(QStringLiteral("-"));
    return out;
}

} // namespace

// Every test reads the interface language from a preference store kept in a temporary directory
// and registered with the locator. setLocale therefore changes what expression_texts and
// ExpressionEntry produce.
class ExpressionTextsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The store is owned here, and the locator is given only its raw pointer. cleanupTestCase
    // resets the locator, which runs before this member is destroyed.
    std::unique_ptr<plugins::PreferenceStore> prefs;

    void setLocale(const QString &code) { prefs->setString(QStringLiteral("locale"), code); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Keeps the store's file inside the temporary directory, which is valid for the whole test
        // case.
        prefs = std::make_unique<plugins::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        // Clears earlier registrations so that the locator holds only this test's store.
        locator.reset();
        locator.registerSingleton<plugins::PreferenceStore>(prefs.get());
    }
    void cleanupTestCase() { locator.reset(); }
    // Runs before every test. It sets the locale back to Russian, empties the favourites and signs
    // a user in, so that a locale or a save from one test does not carry into the next.
    void init()
    {
        setLocale(QStringLiteral("ru"));
        Globals::setUserFavourites(UserFavourites::empty());
        session().signedInUser = SessionUser { QStringLiteral("uid"), QStringLiteral("a@b.c"), {}, {} };
    }

    void tags_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("none") << Fields {} << QStringList {};
        QTest::newRow("only an antonym") << Fields { { "antonym", "a" } } << QStringList { "ant:a" };
        // QVariantMap orders its keys alphabetically, which would put the antonym first. The
        // expected order shows that tags fixes its own order: synonym, synonym2, then antonym.
        QTest::newRow("all, synonyms first") << Fields { { "antonym", "a" }, { "synonym2", "s2" },
            { "synonym", "s" } } << QStringList { "syn:s", "syn:s2", "ant:a" };
    }
    void tags()
    {
        QFETCH(Fields, fields);
        QFETCH(QStringList, tags);
        QCOMPARE(tagTexts(*expression(fields)), tags);
    }

    void blocks_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("none") << "ru" << Fields {} << QStringList {};
        // In the stored text, "/n" becomes one line break in a translation ("a/nb" gives "a\nb")
        // and an empty line in an example ("x/ny" gives "x\n\ny"). The first sense carries no
        // number.
        QTest::newRow("first: a line break, the example's empty line")
            << "ru" << Fields { { "translation", "a/nb" }, { "example", "x/ny" } }
            << QStringList { "-|a\nb|x\n\ny" };
        QTest::newRow("first present but empty, empty example")
            << "ru" << Fields { { "translation", "" }, { "example", "" } } << QStringList { "-||-" };
        // A leading "2. " or "3." is taken off the text, with the blanks around it. The sense's
        // slot then gives the number. The second sense's "two/nmore" becomes "two\n\nmore".
        QTest::newRow("three senses, numbers once")
            << "ru"
            << Fields { { "translation", "t" }, { "translation2", " 2. two/nmore " }, { "example2", "e/n2" },
                   { "translation3", "3.three" }, { "example3", "e/n3" } }
            << QStringList { "-|t|-", "2|two\n\nmore|e\n\n2", "3|three|e/n3" };
        // The number comes from the translation2 slot, not from the text, so "2.5" and "2." inside
        // the text are kept.
        QTest::newRow("a number inside the text stays")
            << "ru" << Fields { { "translation2", QString::fromUtf8("около 2.5 кг, 2. раз") } }
            << QStringList { QString::fromUtf8("2|около 2.5 кг, 2. раз|-") };
        // A leading decimal such as "2.5" is not read as a sense number, so the text is kept
        // whole.
        QTest::newRow("a leading decimal stays")
            << "ru" << Fields { { "translation2", "2.5 kg" } } << QStringList { "2|2.5 kg|-" };
        // translation_en replaces the first sense's Russian text. The second sense has no English
        // text, so it falls back to translation2.
        QTest::newRow("english where present")
            << "en"
            << Fields { { "translation", "ru" }, { "translation_en", "en" }, { "translation2", "ru2" } }
            << QStringList { "-|en|-", "2|ru2|-" };
        // The French second sense also loses its "2. " prefix.
        QTest::newRow("french second sense")
            << "fr" << Fields { { "translation2", "ru" }, { "translation_fr2", "2. fr" } }
            << QStringList { "2|fr|-" };
    }
    void blocks()
    {
        QFETCH(QString, locale);
        QFETCH(Fields, fields);
        QFETCH(QStringList, blocks);
        // The locale is set before the expression and its blocks are built.
        setLocale(locale);
        QCOMPARE(blockTexts(*expression(fields)), blocks);
    }

    void cardTranslation_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("line");
        // A translation that is absent or empty gives a null QString on the card.
        QTest::newRow("absent") << Fields {} << QString();
        QTest::newRow("empty") << Fields { { "translation", "" } } << QString();
        // On the card each "/n" becomes one blank, which keeps the translation on a single line.
        QTest::newRow("breaks as blanks") << Fields { { "translation", "a/nb/nc" } } << "a b c";
    }
    void cardTranslation()
    {
        QFETCH(Fields, fields);
        QFETCH(QString, line);
        QCOMPARE(expression_texts::cardTranslation(*expression(fields)), line);
    }

    void translatedNote_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("shown");
        // Only English and French show the note. Russian and the other two codes do not.
        QTest::newRow("en") << "en" << true;
        QTest::newRow("fr") << "fr" << true;
        QTest::newRow("ru") << "ru" << false;
        QTest::newRow("no") << "no" << false;
        QTest::newRow("ce") << "ce" << false;
    }
    void translatedNote()
    {
        QFETCH(QString, locale);
        QFETCH(bool, shown);
        QCOMPARE(expression_texts::showsTranslatedNote(locale), shown);
        setLocale(locale);
        // The entry's answer follows the stored locale and must match the static function for the
        // same code.
        QCOMPARE(ExpressionEntry(expression({})).showsTranslatedNote(), shown);
    }

    void shareText_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("text");
        // The share text is the word followed by each item, and every part ends with a blank line
        // ("\n\n").
        QTest::newRow("a word and one translation") << Fields { { "translation", "t" } } << "W\n\nt\n\n";
        QTest::newRow("the first example after the translation without a second sense")
            << Fields { { "translation", "t/nu" }, { "example", "e/nf" } } << "W\n\nt\n\nu\n\ne\n\nf\n\n";
        // Synonyms are tagged "(synonym)" and the antonym "(antonym)", both ahead of the senses.
        // Here the second sense keeps its "2. " prefix, unlike in blocks.
        QTest::newRow("every item") << Fields { { "synonym", "s" }, { "synonym2", "s2" }, { "antonym", "a" },
            { "translation", "t" }, { "example", "e" }, { "translation2", "2. t2/nx" },
            { "example2", "e2/ny" }, { "translation3", "t3/nz" }, { "example3", "e3/nw" } }
                                    << "W\n\ns (synonym)\n\ns2 (synonym)\n\na (antonym)\n\nt\n\ne\n\n2. "
                                       "t2\n\nx\n\ne2\n\ny\n\nt3\n\nz\n\n"
                                       "e3/nw\n\n";
        // Examples are shared even when the translations of their senses are absent.
        QTest::newRow("examples without their translations")
            << Fields { { "example2", "e2" }, { "example3", "e3" } } << "W\n\ne2\n\ne3\n\n";
    }
    void shareText()
    {
        QFETCH(Fields, fields);
        QFETCH(QString, text);
        QCOMPARE(expression_texts::shareText(*expression(fields)), text);
    }

    void savingFromTheSheet()
    {
        norvind::testing::FakeFavouriteCallables callables;
        callables.install();
        // The fake answers at once, so save() and the favourites can be checked right after the
        // call.
        callables.answerAtOnce = true;
        auto e = expression({});
        ExpressionEntry entry(e);
        QVERIFY(!entry.isSaved());
        QVERIFY(entry.save());
        // The favourite key is the expression's id, 5, written as a string.
        QVERIFY(Globals::userFavourites().isInFavourites(FavouriteType::expression, QStringLiteral("5")));
        // A card drawn later finds it saved.
        e->isSaved = false;
        ExpressionEntry later(e);
        QVERIFY(later.isSaved());
        QVERIFY(later.remove());
        // The entry made earlier also reports unsaved after the remove through later, so the state
        // is not held per entry.
        QVERIFY(!entry.isSaved());
        // An expression of the day without an id cannot be saved.
        auto daily = Expression::fromJson({ { QStringLiteral("word"), QStringLiteral("d") } });
        ExpressionEntry dailyEntry(daily);
        QVERIFY(!dailyEntry.canBeSaved());
        QVERIFY(!dailyEntry.save());
        QVERIFY(!dailyEntry.isSaved());
    }
};

QTEST_GUILESS_MAIN(ExpressionTextsTest)
#include "expression_texts_test.moc"
