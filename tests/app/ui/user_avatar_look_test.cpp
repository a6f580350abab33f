// The avatar's initials and colours for the names users have: spaces, one letter, three words,
// nothing, and a letter made of several code points.
#include "ui/user_avatar_look.h"

#include <QTest>

#include <optional>

using norvind::app::UserAvatarLook;
using Name = std::optional<QString>;
// Registers std::optional<QString> so QTest data columns can carry it. Name() is the no-name case,
// distinct from an empty string.
Q_DECLARE_METATYPE(Name)

class UserAvatarLookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialsAndColours_data()
    {
        QTest::addColumn<Name>("name");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<int>("colourIndex");
        // The expected index is nameHash modulo 10 of the name as given, untrimmed. For example, "
        // adam " is hashed with its spaces.
        const auto indexOf = [](const QString &n) { return int(UserAvatarLook::nameHash(n) % 10); };
        QTest::newRow("two words") << Name("Adam Smith") << "AS" << indexOf("Adam Smith");
        // Surrounding spaces are ignored for initials. A single word of two or more letters gives
        // its first two letters, uppercased.
        QTest::newRow("spaces around") << Name(" adam ") << "AD" << indexOf(" adam ");
        QTest::newRow("one letter") << Name("a") << "A" << indexOf("a");
        // Only the first two words count, so "Lee" adds nothing.
        QTest::newRow("three words") << Name("Anna Maria Lee") << "AM" << indexOf("Anna Maria Lee");
        // An empty string gives index 1 because nameHash of an empty QString is 1 (checked below),
        // and 1 % 10 = 1. No name at all gives index 0 instead.
        QTest::newRow("empty") << Name("") << "?" << 1;
        QTest::newRow("only spaces") << Name("   ") << "?" << indexOf("   ");
        QTest::newRow("none") << Name() << "?" << 0;
        // nameHash("abc") is 756227931, and 756227931 % 10 = 1.
        QTest::newRow("abc") << Name("abc") << "AB" << 1;
        // e + combining acute accent: one user-perceived character of two code units.
        QTest::newRow("combining mark") << Name(QStringLiteral("e\u0301va Ola")) << QStringLiteral("E\u0301O")
                                        << indexOf(QStringLiteral("e\u0301va Ola"));
        // The whole word is one user-perceived character, so the initials are that single
        // character uppercased, still two code units.
        QTest::newRow("combining mark, one word")
            << Name(QStringLiteral("e\u0301")) << QStringLiteral("E\u0301")
            << indexOf(QStringLiteral("e\u0301"));
    }
    void initialsAndColours()
    {
        QFETCH(Name, name);
        QFETCH(QString, initials);
        QFETCH(int, colourIndex);
        QCOMPARE(UserAvatarLook::initialsOf(name), initials);
        QCOMPARE(UserAvatarLook::colorIndexOf(name), colourIndex);
    }

    void hashAndPalette()
    {
        QCOMPARE(UserAvatarLook::nameHash(QStringLiteral("abc")), 756227931u);
        QCOMPARE(UserAvatarLook::nameHash(QString()), 1u);
        UserAvatarLook look;
        // "abc" has index 1. A null QVariant and a variant holding nullptr both fall back to the
        // same colour, as index 0 does for a missing name.
        QCOMPARE(look.backgroundColor(QStringLiteral("abc")), QColor::fromRgba(0xFF2ECC71));
        QCOMPARE(look.backgroundColor(QVariant()), QColor::fromRgba(0xFF1ABC9C));
        QCOMPARE(look.backgroundColor(QVariant::fromValue(nullptr)), QColor::fromRgba(0xFF1ABC9C));
        QCOMPARE(look.initials(QVariant()), QStringLiteral("?"));
        // Index 9 is the last of the ten palette entries that the modulo above can reach.
        QCOMPARE(UserAvatarLook::paletteColor(9), QColor::fromRgba(0xFF8E44AD));
    }
};

QTEST_GUILESS_MAIN(UserAvatarLookTest)
#include "user_avatar_look_test.moc"
