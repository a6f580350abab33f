// Image analysis: the prepared photo (centred square, size limit, JPEG, Base64), the answer's
// labels, and every failure turned into the message and code the scanner shows.
#include "firebase/firebase_exception.h"
#include "firebase/functions.h"
#include "object_scanner/services/vision_api_service.h"
#include "support/wait_task.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotimer.h>

using norvind::app::VisionApiException;
using norvind::app::VisionApiService;
using norvind::firebase::CallableContext;
using norvind::firebase::FirebaseException;
using norvind::testing::wait;
using namespace std::chrono_literals;

namespace {

// These must match the region and name the service calls, or the registered fake would not be
// reached.
const QString kRegion = QStringLiteral("europe-west1");
const QString kName = QStringLiteral("analyzeImageCallable");

// What the fake callable received and answers.
QVariant gReceived;
QVariant gAnswer;
std::optional<FirebaseException> gError;
bool gSlow = false;

// Records the request, waits 2 s when gSlow is set (longer than the 50 ms timeout used below),
// then throws gError or returns gAnswer.
QCoro::Task<QVariant> fakeAnalysis(CallableContext, QVariant data)
{
    gReceived = data;
    if (gSlow)
        co_await QCoro::sleepFor(2s);
    if (gError)
        throw *gError;
    co_return gAnswer;
}

// Decodes strictly and accepts only bytes that begin with the JPEG start marker. Any other
// payload, even a valid image, gives a null image.
QImage decodeBase64(const QString &text)
{
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes.startsWith("\xFF\xD8"))
        return {};
    return QImage::fromData(bytes, "JPEG");
}

} // namespace

class VisionApiServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Writes a 64×48 grey photo into the shared folder for every test.
    void init()
    {
        norvind::firebase::registerCallable(kRegion, kName, fakeAnalysis);
        gReceived = {};
        gAnswer = {};
        gError.reset();
        gSlow = false;
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::gray);
        QVERIFY(photo.save(folder_.filePath(QStringLiteral("photo.png"))));
    }

    void preparation_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<int>("side");
        QTest::newRow("3000×4000") << QSize(3000, 4000) << QRect(450, 950, 2100, 2100) << 1024;
        // Square side is 70% of the shorter side, rounded, centred, and then limited to 1024. For
        // 3000×4000 this gives 2100 at (450, 950), scaled to 1024. For 1000×800 it gives 560 at
        // (220, 120), kept at 560. For 5×5, 3.5 rounds to 4 at (0, 0).
        QTest::newRow("1000×800") << QSize(1000, 800) << QRect(220, 120, 560, 560) << 560;
        QTest::newRow("5×5") << QSize(5, 5) << QRect(0, 0, 4, 4) << 4;
    }
    void preparation()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, crop);
        QFETCH(int, side);
        QCOMPARE(VisionApiService::cropSquare(size), crop);
        // Red inside the square, blue outside: the prepared photo must be red to its corners.
        QImage photo(size, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        QPainter(&photo).fillRect(crop, Qt::red);
        const QString path = folder_.filePath(QStringLiteral("big.png"));
        QVERIFY(photo.save(path));
        const QImage prepared = decodeBase64(wait(VisionApiService::compressAndEncodeImage(path)));
        QCOMPARE(prepared.size(), QSize(side, side));
        // Checks opposite corners with a tolerance for JPEG artifacts. A corner left blue would
        // mean the crop was wrong.
        for (const QPoint corner : { QPoint(0, 0), QPoint(side - 1, side - 1) }) {
            const QColor colour = prepared.pixelColor(corner);
            QVERIFY2(colour.red() > 200 && colour.blue() < 60, qPrintable(colour.name()));
        }
    }

    // Labels keep the answer's order, not score order, which is why 0.4 comes before 1. A missing,
    // null or empty "labels" gives no labels.
    void labelsKeepTheAnswersOrder_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QStringList>("texts");
        const auto label = [](const QString &text, QVariant score) {
            return QVariantMap { { QStringLiteral("text"), text }, { QStringLiteral("score"), score } };
        };
        QTest::newRow("labels") << QVariant(QVariantMap { { QStringLiteral("labels"),
            QVariantList { label(QStringLiteral("стул"), 0.4), label(QStringLiteral("стол"), 1) } } })
                                << QStringList { QStringLiteral("стул"), QStringLiteral("стол") };
        QTest::newRow("empty list") << QVariant(QVariantMap { { QStringLiteral("labels"), QVariantList() } })
                                    << QStringList();
        QTest::newRow("no labels") << QVariant(QVariantMap()) << QStringList();
        QTest::newRow("null labels") << QVariant(QVariantMap { { QStringLiteral("labels"), QVariant() } })
                                     << QStringList();
    }
    void labelsKeepTheAnswersOrder()
    {
        QFETCH(QVariant, answer);
        QFETCH(QStringList, texts);
        gAnswer = answer;
        VisionApiService service;
        const auto labels = wait(service.analyzeImage(folder_.filePath(QStringLiteral("photo.png"))));
        QStringList got;
        for (const auto &label : labels)
            got.append(label.text);
        QCOMPARE(got, texts);
        const QVariantMap request = gReceived.toMap();
        // The request carries only the image. The 64×48 photo's square is 48 × 0.7 = 33.6, rounded
        // to 34.
        QCOMPARE(request.keys(), QStringList { QStringLiteral("image") });
        QCOMPARE(decodeBase64(request.value(QStringLiteral("image")).toString()).size(), QSize(34, 34));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("expectedCode");
        QTest::addColumn<QString>("message");
        const QString photo = QStringLiteral("photo.png");
        // Callable codes map to a numeric code and message: not-found gives 404, deadline-exceeded
        // and unavailable give 408, and invalid-argument gives 400 with the server text or a
        // default. Other codes give 500 and "Error: code - text", using a default text when it is
        // empty. A file that won't decode fails before the call with code 0.
        QTest::newRow("not-found")
            << QStringLiteral("not-found") << QStringLiteral("gone") << photo << 404
            << QStringLiteral("Function not found. Check deployment: analyzeImageCallable in europe-west1");
        QTest::newRow("deadline-exceeded")
            << QStringLiteral("deadline-exceeded") << QStringLiteral("late") << photo << 408
            << QStringLiteral("Connection timeout. Please try again.");
        QTest::newRow("unavailable") << QStringLiteral("unavailable") << QStringLiteral("") << photo << 408
                                     << QStringLiteral("Connection timeout. Please try again.");
        QTest::newRow("invalid-argument") << QStringLiteral("invalid-argument") << QStringLiteral("too small")
                                          << photo << 400 << QStringLiteral("too small");
        QTest::newRow("invalid-argument, no message")
            << QStringLiteral("invalid-argument") << QStringLiteral("") << photo << 400
            << QStringLiteral("Invalid image data");
        QTest::newRow("unimplemented") << QStringLiteral("unimplemented") << QStringLiteral("no model")
                                       << photo << 500 << QStringLiteral("Error: unimplemented - no model");
        QTest::newRow("internal, no message")
            << QStringLiteral("internal") << QStringLiteral("") << photo << 500
            << QStringLiteral("Error: internal - Failed to analyze image");
        QTest::newRow("undecodable photo")
            << QStringLiteral("") << QStringLiteral("") << QStringLiteral("junk.jpg") << 0
            << QStringLiteral("Failed to decode image");
        QTest::newRow("bad answer") << QStringLiteral("") << QStringLiteral("") << photo << 0
                                    << QStringLiteral("Failed to analyze image: \"labels\" is not a list");
    }
    void failures()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, file);
        QFETCH(int, expectedCode);
        QFETCH(QString, message);
        // Written for every row. Only the undecodable-photo row points the service at it.
        QFile junk(folder_.filePath(QStringLiteral("junk.jpg")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a photo");
        junk.close();
        if (!code.isEmpty())
            gError.emplace(code, text);
        // A string where a list belongs. It is reached only in the bad-answer row, where there is
        // no error and the photo decodes.
        gAnswer = QVariantMap { { QStringLiteral("labels"), QStringLiteral("chair") } };
        VisionApiService service;
        try {
            wait(service.analyzeImage(folder_.filePath(file)));
            QFAIL("no failure");
        } catch (const VisionApiException &e) {
            QCOMPARE(e.code(), expectedCode);
            QCOMPARE(e.message(), message);
            // what() joins the message and the numeric code in one fixed format.
            QCOMPARE(QString::fromUtf8(e.what()),
                QStringLiteral("VisionApiException: %1 (code: %2)").arg(message).arg(expectedCode));
        }
    }

    void missingPhotoAndTimeOut()
    {
        // A 50 ms timeout. A missing file fails with code 0 before any call, and the 2 s slow fake
        // exceeds the timeout, giving 408.
        VisionApiService service(50ms);
        try {
            wait(service.analyzeImage(folder_.filePath(QStringLiteral("absent.jpg"))));
            QFAIL("no failure");
        } catch (const VisionApiException &e) {
            QCOMPARE(e.code(), 0);
            QVERIFY2(e.message().startsWith(QStringLiteral("Failed to analyze image: Cannot read ")),
                qPrintable(e.message()));
        }
        gSlow = true;
        try {
            wait(service.analyzeImage(folder_.filePath(QStringLiteral("photo.png"))));
            QFAIL("no failure");
        } catch (const VisionApiException &e) {
            QCOMPARE(e.code(), 408);
        }
    }

private:
    // Created once for the test object and shared by all tests in it, so each test writes over the
    // same files.
    QTemporaryDir folder_;
};

QTEST_MAIN(VisionApiServiceTest)
#include "vision_api_service_test.moc"
