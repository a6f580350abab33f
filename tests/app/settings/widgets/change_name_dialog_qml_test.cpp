// The change-name dialog offscreen: the field takes 30 characters at most, two characters keep the
// dialog open with the info snack bar, and "no" in the confirmation returns to the field with its
// text.
#include "support/repository_test_setup.h"
#include "support/shell_qml.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>

using namespace norvind;
using testing::findNamed;

// The dialog belongs to a UserProfilContainer created inside a shown window. Key clicks are sent
// to the window and go to whichever item has active focus.
class ChangeNameDialogQmlTest : public QObject {
    Q_OBJECT
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> root;

    QObject *named(const char *name) { return findNamed(root.get(), name); }
    // Focuses the field and sends one key click per character through the window, as typing would.
    // toLatin1() limits the input to Latin-1 characters.
    void type(const QString &text)
    {
        auto *field = qobject_cast<QQuickItem *>(named("nameField"));
        field->forceActiveFocus();
        for (const QChar ch : text)
            QTest::keyClick(&window, ch.toLatin1());
    }

private Q_SLOTS:
    void initTestCase()
    {
        testing::registerShellQml(&engine);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQmlComponent c(&engine);
        // Built from inline source with an empty URL, so the Norvind.Settings import must be
        // resolvable by the engine set up above.
        c.setData("import QtQuick\nimport Norvind.Settings\nUserProfilContainer { width: 900 }", QUrl());
        // Made inside the window, as a page is.
        root.reset(c.beginCreate(engine.rootContext()));
        QVERIFY2(root, qPrintable(c.errorString()));
        qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
        c.completeCreate();
    }

    void nameDialog()
    {
        QObject *dialog = named("changeNameDialog");
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());

        // 31 characters are typed and only 30 are kept; the counter then reads "30/30".
        type(QString(31, QLatin1Char('a')));
        QCOMPARE(named("nameField")->property("text").toString(), QString(30, QLatin1Char('a')));
        QCOMPARE(named("nameCounter")->property("text").toString(), QString("30/30"));

        // The text is cleared by property, so the next keys start from an empty field.
        named("nameField")->setProperty("text", QString());
        type("ab");
        testing::SnackBars snacks;
        QMetaObject::invokeMethod(named("changeNameButton"), "clicked");
        QCOMPARE(snacks.shown,
            (QList<QPair<QString, QString>> { { "info", toolkit::tr("usernameMustBeAtLeast3Characters") } }));
        QObject *confirm = named("confirmNameDialog");
        QVERIFY(!confirm->property("visible").toBool());
        QVERIFY(dialog->property("visible").toBool());

        // The space makes "ab " three characters, which passes the length rule (three spaces are
        // accepted in settings_state_test) and opens the confirmation.
        type(" ");
        QMetaObject::invokeMethod(named("changeNameButton"), "clicked");
        QTRY_VERIFY(confirm->property("opened").toBool());
        QMetaObject::invokeMethod(findNamed(confirm, "cancelButton"), "clicked");
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QVERIFY(dialog->property("visible").toBool());
        // Cancelling returns to the still-open dialog, and the field keeps the text typed before.
        QCOMPARE(named("nameField")->property("text").toString(), QString("ab "));
    }
};

QTEST_MAIN(ChangeNameDialogQmlTest)
#include "change_name_dialog_qml_test.moc"
