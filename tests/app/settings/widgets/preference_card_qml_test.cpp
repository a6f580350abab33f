// The preferences card offscreen on a narrow page (as in the tab shell of a small window): its rows
// stay inside the card, the language label is never covered by the drop-down, and the drop-down
// lights up on itself under the mouse.
#include "support/repository_test_setup.h"
#include "support/shell_qml.h"

#include <QQuickWindow>
#include <QTest>

using namespace norvind;
using testing::findNamed;

class PreferenceCardQmlTest : public QObject {
    Q_OBJECT
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> card;

    QRectF inCard(const char *name)
    {
        auto *item = qobject_cast<QQuickItem *>(findNamed(card.get(), name));
        return item ? item->mapRectToItem(card.get(), item->boundingRect()) : QRectF();
    }

private Q_SLOTS:
    void initTestCase()
    {
        testing::registerShellQml(&engine);
        window.resize(400, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void rowsStayInside_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 450;
        QTest::newRow("narrow") << 170;
    }
    void rowsStayInside()
    {
        QFETCH(int, width);
        // At the width it is given, in the window as it stands.
        auto made = testing::showScene(
            engine, window, "import QtQuick\nimport Norvind.Settings\nUserPreferenceCard {}", QSize());
        card.reset(qobject_cast<QQuickItem *>(made.release()));
        QVERIFY(card);
        card->setWidth(width);
        QTest::qWait(50);

        // The card's inside ends 12 + 14 before its right edge.
        const qreal insideRight = width - 26;
        const QRectF dropDown = inCard("languageDropDown");
        QVERIFY(!dropDown.isEmpty());
        QVERIFY2(dropDown.right() <= insideRight + 0.5, qPrintable(QString::number(dropDown.right())));
        // The theme squares are turned by 45 degrees: their bounds reach past their 20 x 20.
        QVERIFY(inCard("themeSquare3").center().x() + 10 <= insideRight + 0.5);
        for (const char *name : { "expressionSwitch", "proverbSwitch", "newPoemSwitch" })
            QVERIFY2(inCard(name).right() <= insideRight + 0.5, name);
        QObject *label = findNamed(card.get(), "languageLabel");
        QVERIFY(label);
        QVERIFY(inCard("languageLabel").right() <= dropDown.left() + 0.5);
        QCOMPARE(label->property("truncated").toBool(), false);
        card.reset();
    }

    void theLanguageDropDownLightsUpOnItself()
    {
        auto made = testing::showScene(engine, window,
            "import QtQuick\nimport Norvind.Settings\nimport Norvind.Theme\n"
            "Rectangle { color: Theme.background; UserPreferenceCard { width: 380 } }",
            QSize(400, 500));
        QVERIFY(made);
        auto *dropDown = qobject_cast<QQuickItem *>(findNamed(made.get(), "languageDropDown"));
        QVERIFY(dropDown);
        QTRY_VERIFY(dropDown->width() > 0);
        testing::verifyLitOnItself(window, dropDown);
        // The click opened the list; Escape closes it.
        QTest::keyClick(&window, Qt::Key_Escape);
    }
};

QTEST_MAIN(PreferenceCardQmlTest)
#include "preference_card_qml_test.moc"
