// The scanner page's controller: the framing guide, the view each state calls for, the texts of a
// result and their cards, and the window being minimised or shown again.
#include "firebase/functions.h"
#include "object_scanner/screens/scan_page_controller.h"
#include "support/fake_camera.h"
#include "support/view_scene.h"

#include <QTemporaryDir>
#include <QTest>

using namespace norvind::app;
using norvind::firebase::CallableContext;
using norvind::testing::FakeCameraPlatform;
using View = ScanPageController::View;

namespace {

// Answers eight labels with score 0.874: "chair" first, then l1 to l7.
QCoro::Task<QVariant> chairAnalysis(CallableContext, QVariant)
{
    QVariantList labels;
    for (int i = 0; i < 8; ++i)
        labels.append(QVariantMap {
            { QStringLiteral("text"), i ? QStringLiteral("l%1").arg(i) : QStringLiteral("chair") },
            { QStringLiteral("score"), 0.874 } });
    co_return QVariantMap { { QStringLiteral("labels"), labels } };
}

} // namespace

class ScanPageControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The guide square is 70% of the shorter side, centred. For 400×800, the side is 280, with x =
    // (400 − 280) / 2 = 60 and y = (800 − 280) / 2 = 260. The landscape row swaps the offsets.
    void guideSquare_data()
    {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QRectF>("square");
        QTest::newRow("portrait 400×800") << QSizeF(400, 800) << QRectF(60, 260, 280, 280);
        QTest::newRow("landscape 800×400") << QSizeF(800, 400) << QRectF(260, 60, 280, 280);
    }
    void guideSquare()
    {
        QFETCH(QSizeF, view);
        QFETCH(QRectF, square);
        QCOMPARE(ScanPageController::guideSquare(view.width(), view.height()), square);
    }

    void viewsFollowTheHolder()
    {
        norvind::firebase::registerCallable(
            QStringLiteral("europe-west1"), QStringLiteral("analyzeImageCallable"), chairAnalysis);
        QTemporaryDir folder;
        ScanBloc::Dependencies deps;
        deps.cameras = std::make_shared<FakeCameraPlatform>();
        deps.captureFolder = folder.path();
        // Two candidates: id 7 with markup in its Russian text and score 2.7, and id 8 with score
        // 0.9.
        deps.searchCandidates = [](QList<VisionLabel> labels) -> QCoro::Task<QList<DictEntry>> {
            QList<DictEntry> found { { 7, QStringLiteral("<b>стул</b>"), QStringLiteral("гӏант"), 2.7,
                                         labels.first().text },
                { 8, QStringLiteral("стол"), QStringLiteral("стол"), 0.9, labels.first().text } };
            co_return found;
        };
        ScanPageController page(std::make_unique<ScanBloc>(std::move(deps)));
        QCOMPARE(page.view(), View::Initializing);
        page.start();
        QTRY_COMPARE(page.view(), View::Camera);
        QVERIFY(!page.showsRefresh());

        page.capture();
        QTRY_COMPARE(page.view(), View::Success);
        QVERIFY(page.showsRefresh());
        // Only the first five labels become chips, each formatted as "text (NN%)", with 0.874
        // shown as 87%.
        QCOMPARE(page.labelChips(),
            (QStringList { QStringLiteral("chair (87%)"), QStringLiteral("l1 (87%)"),
                QStringLiteral("l2 (87%)"), QStringLiteral("l3 (87%)"), QStringLiteral("l4 (87%)") }));
        // The markup is stripped from the text, and the score is not capped: 2.7 becomes "270%".
        QCOMPARE(page.bestMatch().ru, QStringLiteral("стул"));
        QCOMPARE(page.bestMatch().score, QStringLiteral("270%"));
        QCOMPARE(page.alternatives().size(), 1);
        QVERIFY(page.imageUrl().isLocalFile());

        {
            // The success view's cards: the best match first, then the alternative, whose tap makes it
            // the best match.
            const auto texts = norvind::testing::viewTextsAndAssets();
            const auto engine = norvind::testing::viewEngine();
            QQuickWindow window;
            // Shows the success view in a window with the controller exposed to it as "scan", so
            // the cards' entries and taps can be checked.
            const auto view = norvind::testing::showScene(*engine, window,
                "import Norvind.ObjectScanner\nScanSuccessView { width: 400; height: 700 }", QSize(400, 700),
                { { QStringLiteral("scan"), QVariant::fromValue(&page) } });
            QVERIFY(view);
            const auto cards
                = norvind::testing::itemsNamed(window.contentItem(), QStringLiteral("scanResultCard"));
            QCOMPARE(cards.size(), 2);
            const auto best = cards.at(0)->property("entry").value<ScanEntryRow>();
            QCOMPARE(best.che, QStringLiteral("гӏант"));
            QCOMPARE(best.ru, QStringLiteral("стул"));
            QCOMPARE(best.score, QStringLiteral("270%"));
            QCOMPARE(cards.at(1)->property("entry").value<ScanEntryRow>().id, qint64(8));
            // Tapping the alternative's card makes id 8 the best match through the controller.
            norvind::testing::clickItem(window, cards.at(1));
            QTRY_COMPARE(page.bestMatch().id, qint64(8));
        }

        // Another window taking the focus changes nothing; minimising drops the result.
        page.windowVisibilityChanged(QWindow::Windowed);
        QCOMPARE(page.view(), View::Success);
        // Minimising releases the camera and returns to the initial view, and showing the window
        // again restarts the camera.
        page.windowVisibilityChanged(QWindow::Minimized);
        QTRY_COMPARE(page.view(), View::Initializing);
        QVERIFY(!page.bloc()->isCameraInitialized());
        page.windowVisibilityChanged(QWindow::Maximized);
        QTRY_COMPARE(page.view(), View::Camera);
    }
};

QTEST_MAIN(ScanPageControllerTest)
#include "scan_page_controller_test.moc"
