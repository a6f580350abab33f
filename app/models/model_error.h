// The failure of a record factory: a required value is missing or a value has the wrong type. The
// message names the column or document key.
#pragma once

#include <QString>
#include <stdexcept>

namespace norvind::app {

class ModelError : public std::runtime_error {
public:
    ModelError(const QString &key, const QString &problem)
        : std::runtime_error(QStringLiteral("\"%1\": %2").arg(key, problem).toStdString())
        , key_(key)
    { }
    // The column or document key the failure is about.
    const QString &key() const { return key_; }

private:
    QString key_;
};

} // namespace norvind::app
