// The screenshot tool's taps in a window that is never shown (as the tool's is): a tap or a press by
// object name reaches the named item where the layout has put it, and a name that is not there is
// told.
#include "taps.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

using namespace norvind;

class TapsTest : public QObject {
    Q_OBJECT
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> scene;

private Q_SLOTS:
    // A column of rows below a header, as the navigation rail has; the rows arrive after the scene
    // is made, as data does, so the column places them only when next polished. Each row records
    // the button and where in its height it was pressed, and whether it was released.
    void init()
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(300, 400);
        QQmlComponent c(&engine);
        c.setData(R"(
            import QtQuick
            Item {
                id: scene
                width: 300; height: 400
                property string hit
                property real at: -1
                property bool released
                property int rows: 0
                Column {
                    topPadding: 40
                    Rectangle { width: 100; height: 30 }
                    Repeater {
                        model: scene.rows
                        delegate: MouseArea {
                            required property int index
                            objectName: "row" + index
                            width: 100; height: 60
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onPressed: mouse => {
                                scene.hit = objectName + (mouse.button === Qt.RightButton ? "/right" : "")
                                scene.at = mouse.y / height
                            }
                            onReleased: scene.released = true
                        }
                    }
                }
            })",
            QUrl());
        scene.reset(qobject_cast<QQuickItem *>(c.create()));
        QVERIFY2(scene, qPrintable(c.errorString()));
        scene->setParentItem(window->contentItem());
        scene->setProperty("rows", 4);
    }

    void reachesTheNamedItem_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("secondary");
        QTest::addColumn<QString>("hit");
        QTest::addColumn<double>("at");
        QTest::newRow("tap") << "row2" << false << false << "row2" << 0.5;
        QTest::newRow("press held, a fifth down") << "row3@0.2" << true << false << "row3" << 0.2;
        QTest::newRow("secondary button") << "row1" << false << true << "row1/right" << 0.5;
    }
    void reachesTheNamedItem()
    {
        QFETCH(QString, spec);
        QFETCH(bool, hold);
        QFETCH(bool, secondary);
        QFETCH(QString, hit);
        QFETCH(double, at);
        QVERIFY(!window->isVisible());
        QVERIFY(screenshot::tap(window.get(), spec, hold, secondary));
        QCOMPARE(scene->property("hit").toString(), hit);
        QCOMPARE(scene->property("at").toDouble(), at);
        QCOMPARE(scene->property("released").toBool(), !hold);
    }

    void aMissingNameIsTold()
    {
        QVERIFY(!screenshot::tap(window.get(), QStringLiteral("row9"), false));
        QVERIFY(scene->property("hit").toString().isEmpty());
    }
};

QTEST_MAIN(TapsTest)
#include "taps_test.moc"
