/*
 * Turns a photo file into labels by way of a cloud function, with every failure reported as a
 * VisionApiException. A worker thread reads the file, keeps the centred square, shrinks it to at
 * most 1024 px, and encodes it as JPEG and then Base64. compressAndEncodeImage turns the worker's
 * failure kinds into exceptions. analyzeImage sends the text as "image", reads "labels" from the
 * answer, and maps callable errors to 404, 408, 400 or 500 and other failures to code 0.
 */
#include "object_scanner/services/vision_api_service.h"

#include "firebase/firebase_exception.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <cmath>

Q_LOGGING_CATEGORY(lcVision, "norvind.app.object_scanner.vision")

namespace norvind::app {

namespace {

const QString kRegion = QStringLiteral("europe-west1");
const QString kFunction = QStringLiteral("analyzeImageCallable");
constexpr int kMaxSide = 1024;

// What the worker thread hands back: the Base64 text, or which failure stopped it.
struct Prepared {
    // Unreadable carries its message in text; Undecodable carries none.
    enum Failure { None, Unreadable, Undecodable } failure = None;
    QString text;
};

Prepared prepare(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { Prepared::Unreadable, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()) };
    const QImage photo = QImage::fromData(file.readAll());
    // A null image means the bytes were read but could not be decoded as a picture.
    if (photo.isNull())
        return { Prepared::Undecodable, {} };
    QImage square = photo.copy(VisionApiService::cropSquare(photo.size()));
    // The crop is square, so checking the width is enough: a 4000×3000 photo gives a 2100 px side,
    // which is scaled to 1024.
    if (square.width() > kMaxSide)
        square = square.scaled(kMaxSide, kMaxSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "JPEG", 80))
        return { Prepared::Unreadable, QStringLiteral("Cannot encode the photo as JPEG") };
    // Base64 output is plain ASCII, so a Latin-1 conversion loses nothing.
    return { Prepared::None, QString::fromLatin1(jpeg.toBase64()) };
}

} // namespace

VisionApiService::VisionApiService(std::chrono::milliseconds timeout)
    : callable_(firebase::FirebaseFunctions::instanceFor(kRegion).httpsCallable(
        kFunction, firebase::HttpsCallableOptions { timeout }))
{ }

QRect VisionApiService::cropSquare(QSize size)
{
    // std::lround rounds halves away from zero.
    const int side = int(std::lround(0.7 * std::min(size.width(), size.height())));
    // With 4000×3000, side = lround(2100) = 2100, so the square starts at (950, 450); odd
    // differences are floored by the integer division.
    return QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side);
}

QCoro::Task<QString> VisionApiService::compressAndEncodeImage(QString imagePath)
{
    // Decoding, scaling and encoding run on the thread pool, so the awaiting thread is not blocked
    // by them.
    const Prepared prepared = co_await QtConcurrent::run(prepare, imagePath);
    switch (prepared.failure) {
    case Prepared::None:
        break;
    case Prepared::Undecodable:
        // Code 0 marks a local failure; analyzeImage passes this exception on unchanged through
        // fromOtherFailure.
        throw VisionApiException(QStringLiteral("Failed to decode image"), 0);
    case Prepared::Unreadable:
        // analyzeImage rewraps this as "Failed to analyze image: …" with code 0.
        throw std::runtime_error(prepared.text.toStdString());
    }
    co_return prepared.text;
}

namespace {

// The answer's "labels" in their order; no "labels" means none.
QList<VisionLabel> labelsOf(const QVariant &answer)
{
    // A null answer is accepted and yields an empty list, as a map without "labels" does.
    if (!answer.isNull() && answer.typeId() != QMetaType::QVariantMap)
        throw std::runtime_error("the answer is not a map");
    const QVariant labels = answer.toMap().value(QStringLiteral("labels"));
    QList<VisionLabel> out;
    if (labels.isNull())
        return out;
    if (labels.typeId() != QMetaType::QVariantList)
        throw std::runtime_error("\"labels\" is not a list");
    for (const QVariant &label : labels.toList()) {
        if (label.typeId() != QMetaType::QVariantMap)
            throw std::runtime_error("a label is not a map");
        out.append(VisionLabel::fromJson(label.toMap()));
    }
    return out;
}

VisionApiException fromCallableError(const firebase::FirebaseException &e)
{
    qCDebug(lcVision) << "analyzeImageCallable failed:" << e.code() << e.message() << e.details();
    const QString &code = e.code();
    // Callable error codes become HTTP-like numbers: 404, 408 for timeouts or unavailability, 400,
    // and 500 for all others.
    if (code == QLatin1String("not-found"))
        return { QStringLiteral("Function not found. Check deployment: analyzeImageCallable in europe-west1"),
            404 };
    if (code == QLatin1String("deadline-exceeded") || code == QLatin1String("unavailable"))
        return { QStringLiteral("Connection timeout. Please try again."), 408 };
    if (code == QLatin1String("invalid-argument"))
        return { e.message().isEmpty() ? QStringLiteral("Invalid image data") : e.message(), 400 };
    // For example, code "internal" with an empty message gives "Error: internal - Failed to
    // analyze image" with 500.
    return { QStringLiteral("Error: ") + code + QStringLiteral(" - ")
            + (e.message().isEmpty() ? QStringLiteral("Failed to analyze image") : e.message()),
        500 };
}

VisionApiException fromOtherFailure(const std::exception &e)
{
    qCDebug(lcVision).noquote() << "Vision API error:" << e.what();
    // An exception that is already a VisionApiException keeps its own message and code.
    if (const auto *vision = dynamic_cast<const VisionApiException *>(&e))
        return *vision;
    return { QStringLiteral("Failed to analyze image: ") + QString::fromUtf8(e.what()), 0 };
}

} // namespace

QCoro::Task<QList<VisionLabel>> VisionApiService::analyzeImage(QString imagePath)
{
    // A copy: the service may be gone when the preparation ends.
    const firebase::HttpsCallable callable = callable_;
    std::optional<VisionApiException> failure;
    try {
        const QString image = co_await compressAndEncodeImage(imagePath);
        QVariantMap request;
        request.insert(QStringLiteral("image"), image);
        const firebase::HttpsCallableResult result = co_await callable.call(request);
        co_return labelsOf(result.data);
    } catch (const firebase::FirebaseException &e) {
        failure.emplace(fromCallableError(e));
    } catch (const std::exception &e) {
        failure.emplace(fromOtherFailure(e));
    }
    // This line is reached only after a catch has run, so failure is always set here.
    throw *failure;
}

} // namespace norvind::app
