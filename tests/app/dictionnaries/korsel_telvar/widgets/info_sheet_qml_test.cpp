// The dictionary's information sheet follows a drag on its handle strip or on its content: upwards
// it grows to 0.9 of the height before its content scrolls; downwards its content scrolls back to
// the top before it shrinks to 0.4.
#include "base/providers.h"

#include "support/view_scene.h"
#include <toolkit/localization.h>

#include <QTest>

using namespace norvind::app;

namespace {

constexpr int kHeight = 400;

// A vertical mouse drag in small steps, as a hand would make it.
void drag(QQuickWindow &window, QPoint from, int dy)
{
    QTest::mousePress(&window, Qt::LeftButton, {}, from);
    const int steps = 20;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(&window, from + QPoint(0, dy * i / steps), 5);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, from + QPoint(0, dy));
}

} // namespace

class InfoSheetQmlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<norvind::toolkit::Localization> loc;

private Q_SLOTS:
    void initTestCase()
    {
        loc = norvind::testing::viewTextsAndAssets();
        installProviders(Providers::instance());
    }

    // Each row: where the drags start (the handle strip or the content) and, per drag, the vertical
    // movement followed by the sheet's expected fraction and the content's expected scroll.
    void dragsResizeThenScroll_data()
    {
        QTest::addColumn<bool>("onHandle");
        QTest::addColumn<QList<int>>("dys");
        QTest::addColumn<QList<double>>("fractions");
        QTest::addColumn<QList<int>>("scrolls");
        QTest::newRow("content up, within the range")
            << false << QList<int> { -100 } << QList<double> { 0.65 } << QList<int> { 0 };
        QTest::newRow("handle up, within the range")
            << true << QList<int> { -100 } << QList<double> { 0.65 } << QList<int> { 0 };
        QTest::newRow("content up past the top scrolls, down scrolls back first")
            << false << QList<int> { -250, 120 } << QList<double> { 0.9, 0.725 } << QList<int> { 50, 0 };
        QTest::newRow("content down at the smallest stays")
            << false << QList<int> { 80 } << QList<double> { 0.4 } << QList<int> { 0 };
    }
    void dragsResizeThenScroll()
    {
        QFETCH(bool, onHandle);
        QFETCH(QList<int>, dys);
        QFETCH(QList<double>, fractions);
        QFETCH(QList<int>, scrolls);

        QQmlEngine engine;
        QQuickWindow window;
        auto holder = norvind::testing::showScene(engine, window,
            "import QtQuick\nimport Norvind.Dictionary\n"
            "Item { anchors.fill: parent; property alias sheet: s; TelvarInfoBottomSheet { id: s } }",
            QSize(600, kHeight));
        QVERIFY(holder);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = holder->property("sheet").value<QObject *>();
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *content = sheet->findChild<QQuickItem *>(QStringLiteral("sheetContent"));
        QVERIFY(content);

        for (qsizetype i = 0; i < dys.size(); ++i) {
            const int top = qRound(sheet->property("y").toDouble());
            const QPoint from(300, onHandle ? top + 12 : top + 90);
            drag(window, from, dys[i]);
            QVERIFY2(qAbs(sheet->property("fraction").toDouble() - fractions[i]) < 0.01,
                qPrintable(QString::number(sheet->property("fraction").toDouble())));
            QVERIFY2(qAbs(content->property("contentY").toDouble() - scrolls[i]) < 4,
                qPrintable(QString::number(content->property("contentY").toDouble())));
        }
    }
};

QTEST_MAIN(InfoSheetQmlTest)
#include "info_sheet_qml_test.moc"
