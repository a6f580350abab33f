// The text translator's state: translate only with a text, change keeps the text, paste after the
// field's text and a blank (also into an empty field), an empty clipboard changes nothing, clear.
#include "text_translator/text_translator_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using norvind::app::TextTranslatorController;

class TextTranslatorControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With no text, translateText leaves translated false. change() returns to editing but keeps
    // the text, so the user can edit what was translated.
    void translateNeedsAText()
    {
        TextTranslatorController c;
        c.translateText();
        QVERIFY(!c.translated());
        c.setText(QStringLiteral("дош"));
        QVERIFY(c.hasText());
        c.translateText();
        QVERIFY(c.translated());
        c.change();
        QVERIFY(!c.translated());
        QCOMPARE(c.text(), QStringLiteral("дош"));
    }

    // Pasting appends a blank and then the clipboard text, even into an empty field, which is why
    // the empty field gets a leading blank. An empty clipboard leaves the field unchanged.
    void paste_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty field: a leading blank")
            << QString() << QStringLiteral("Са ваша") << QStringLiteral(" Са ваша");
        QTest::newRow("after the text")
            << QStringLiteral("дош") << QStringLiteral("мотт") << QStringLiteral("дош мотт");
        QTest::newRow("empty clipboard") << QStringLiteral("дош") << QString() << QStringLiteral("дош");
    }
    void paste()
    {
        QFETCH(QString, field);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        // The system clipboard is shared by every row, so each row sets it anew before building
        // its controller.
        QGuiApplication::clipboard()->setText(clipboard);
        TextTranslatorController c;
        c.setText(field);
        c.pasteText();
        QCOMPARE(c.text(), after);
        QCOMPARE(c.hasText(), !after.isEmpty());
    }

    // After translating three lines, clear returns to editing with no text. The spy shows
    // hasTextChanged fires exactly once for the change from having text to having none.
    void clearLeavesReadingWithAnEmptyField()
    {
        TextTranslatorController c;
        c.setText(QStringLiteral("a\nb\nc"));
        c.translateText();
        QCOMPARE(c.lines(), (QStringList { "a", "b", "c" }));
        QSignalSpy hasText(&c, &TextTranslatorController::hasTextChanged);
        c.clearText();
        QVERIFY(!c.translated());
        QVERIFY(c.text().isEmpty());
        QVERIFY(!c.hasText());
        QCOMPARE(hasText.size(), 1);
    }
};

QTEST_MAIN(TextTranslatorControllerTest)
#include "text_translator_controller_test.moc"
