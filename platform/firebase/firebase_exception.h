// The error every Firebase-like service throws: a code in the services' own spelling
// ("permission-denied", "not-found", "invalid-argument", ...) and a readable message.
#pragma once

#include <QString>
#include <QVariant>

#include <exception>
#include <string>

namespace norvind::firebase {

class FirebaseException : public std::exception {
public:
    FirebaseException(QString code, QString message, QVariant details = {})
        : code_(std::move(code))
        , message_(std::move(message))
        , details_(std::move(details))
        , what_((code_ + QStringLiteral(": ") + message_).toStdString())
    { }

    // "permission-denied", "not-found", "invalid-argument", "already-exists", "unauthenticated",
    // "deadline-exceeded", "unavailable", "internal", "cancelled", "unknown".
    const QString &code() const { return code_; }
    const QString &message() const { return message_; }
    // Extra data a callable function attached to its error (hosted services call it "details").
    const QVariant &details() const { return details_; }
    const char *what() const noexcept override { return what_.c_str(); }

private:
    QString code_;
    QString message_;
    QVariant details_;
    std::string what_;
};

} // namespace norvind::firebase
