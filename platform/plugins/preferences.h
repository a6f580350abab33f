// Key-value preferences (bool and text values) kept in a JSON file, written on every change.
#pragma once

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace norvind::plugins {

class PreferenceStore {
public:
    // Opens the store kept in the file (created at the first write). A damaged file is kept aside
    // and the store starts empty; a file that exists but cannot be read throws std::runtime_error.
    explicit PreferenceStore(QString filePath);

    // The store of this user, in the application-data folder; made once.
    static QCoro::Task<PreferenceStore *> getInstance();
    // Points getInstance() at another file (tests, other profiles); must precede the first call.
    static void setDefaultPath(const QString &filePath);

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    bool containsKey(const QString &key) const { return data_.contains(key); }
    bool setString(const QString &key, const QString &value);
    bool setBool(const QString &key, bool value);
    bool remove(const QString &key);
    QString filePath() const { return path_; }

private:
    bool save();
    QString path_;
    QJsonObject data_;
};

} // namespace norvind::plugins
