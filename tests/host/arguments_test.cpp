// The entry point's arguments: strict UTF-16 to UTF-8 and the arguments after the program name.
#include "arguments.h"

#include <QTest>

using norvind::host::CollectEntryArguments;
using norvind::host::WideToUtf8;

class ArgumentsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wideToUtf8_data()
    {
        QTest::addColumn<QString>("utf16");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("null") << QString() << true << QByteArray();
        QTest::newRow("empty") << QStringLiteral("") << false << QByteArray();
        QTest::newRow("ascii") << QStringLiteral("data") << false << QByteArray("data");
        QTest::newRow("Cyrillic") << QStringLiteral("Норвинд") << false
                                  << QByteArray("\xD0\x9D\xD0\xBE\xD1\x80\xD0\xB2\xD0\xB8\xD0\xBD\xD0\xB4");
        QTest::newRow("palochka") << QString(QChar(0x04C0)) << false << QByteArray("\xD3\x80");
        QTest::newRow("surrogate pair")
            << QString::fromUtf16(u"\U0001F600") << false << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("unpaired high surrogate") << QString::fromUtf16(u"a\xD800"
                                                                       u"b")
                                                 << false << QByteArray();
        QTest::newRow("high surrogate at the end") << QString::fromUtf16(u"a\xD800") << false << QByteArray();
        QTest::newRow("lone low surrogate") << QString::fromUtf16(u"\xDC00"
                                                                  u"b")
                                            << false << QByteArray();
    }

    void wideToUtf8()
    {
        QFETCH(QString, utf16);
        QFETCH(bool, isNull);
        QFETCH(QByteArray, expected);
        const std::u16string text(reinterpret_cast<const char16_t *>(utf16.utf16()), size_t(utf16.size()));
        const std::string result = WideToUtf8(isNull ? nullptr : text.c_str());
        QCOMPARE(QByteArray::fromStdString(result), expected);
    }

    void collectEntryArguments_data()
    {
        QTest::addColumn<QByteArrayList>("argv");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("program name only") << QByteArrayList { "Norvind" } << QByteArrayList {};
        QTest::newRow("Cyrillic arguments as UTF-8")
            << QByteArrayList { "Norvind", "Салам", "--flag" } << QByteArrayList { "Салам", "--flag" };
        QTest::newRow("invalid UTF-8 keeps its place empty")
            << QByteArrayList { "Norvind", "a", "\xC0\xAF", "b" } << QByteArrayList { "a", "", "b" };
        QTest::newRow("encoded surrogate is invalid")
            << QByteArrayList { "Norvind", "\xED\xA0\x80" } << QByteArrayList { "" };
    }

    void collectEntryArguments()
    {
        QFETCH(QByteArrayList, argv);
        QFETCH(QByteArrayList, expected);
        std::vector<const char *> raw;
        for (const QByteArray &a : argv)
            raw.push_back(a.constData());
        QByteArrayList got;
        for (const std::string &a : CollectEntryArguments(int(raw.size()), raw.data()))
            got << QByteArray::fromStdString(a);
        QCOMPARE(got, expected);
    }
};

QTEST_APPLESS_MAIN(ArgumentsTest)
#include "arguments_test.moc"
