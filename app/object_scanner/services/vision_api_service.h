// Names what a photo shows: prepares it (centred square, at most 1024 px, JPEG 80, Base64) off the
// interface thread and sends it to the callable "analyzeImageCallable", which answers scored labels.
#pragma once

#include "firebase/functions.h"
#include "records/object_scanner/vision_label.h"

#include <QList>
#include <QRect>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <string>

namespace norvind::app {

class VisionApiException : public std::exception {
public:
    VisionApiException(QString message, int code)
        : message_(std::move(message))
        , code_(code)
        , what_(QStringLiteral("VisionApiException: %1 (code: %2)").arg(message_).arg(code).toStdString())
    { }
    const QString &message() const { return message_; }
    int code() const { return code_; }
    const char *what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    int code_;
    std::string what_;
};

class VisionApiService {
public:
    static constexpr std::chrono::milliseconds kTimeout { 60000 };

    explicit VisionApiService(std::chrono::milliseconds timeout = kTimeout);

    // The labels in the answer's order; every failure is a VisionApiException.
    QCoro::Task<QList<VisionLabel>> analyzeImage(QString imagePath);
    // The Base64 text of the prepared photo.
    static QCoro::Task<QString> compressAndEncodeImage(QString imagePath);
    // The centred square kept of a photo of that size: 0.7 × the shorter side.
    static QRect cropSquare(QSize size);

private:
    firebase::HttpsCallable callable_;
};

} // namespace norvind::app
