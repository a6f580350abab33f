#include "plugins/preferences.h"

#include <toolkit/damaged_file.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace norvind::plugins {

namespace {

Q_LOGGING_CATEGORY(lcPlugins, "norvind.platform.plugins")

QString g_defaultPath;
std::unique_ptr<PreferenceStore> g_instance;
} // namespace

PreferenceStore::PreferenceStore(QString filePath)
    : path_(std::move(filePath))
{
    QFile f(path_);
    // Starting empty over a file we could not read would overwrite the user's preferences.
    if (f.exists() && !f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("cannot read the preferences %1: %2").arg(path_, f.errorString()).toStdString());
    if (f.isOpen()) {
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        if (doc.isObject()) {
            data_ = doc.object();
        } else {
            f.close();
            qCWarning(lcPlugins).noquote()
                << "The preferences in" << path_ << "are unreadable; starting afresh,"
                << toolkit::keptAsideNote(toolkit::keepDamagedFile(path_));
        }
    }
}

void PreferenceStore::setDefaultPath(const QString &filePath)
{
    g_defaultPath = filePath;
}

QCoro::Task<PreferenceStore *> PreferenceStore::getInstance()
{
    if (!g_instance) {
        QString path = g_defaultPath;
        if (path.isEmpty()) {
            const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
            if (dir.isEmpty() || !QDir().mkpath(dir))
                throw std::runtime_error("no writable application-data folder for the preferences");
            path = QDir(dir).filePath(QStringLiteral("preferences.json"));
        }
        g_instance = std::make_unique<PreferenceStore>(path);
    }
    co_return g_instance.get();
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const QJsonValue v = data_.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const QJsonValue v = data_.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

bool PreferenceStore::setString(const QString &key, const QString &value)
{
    data_.insert(key, value);
    return save();
}

bool PreferenceStore::setBool(const QString &key, bool value)
{
    data_.insert(key, value);
    return save();
}

bool PreferenceStore::remove(const QString &key)
{
    data_.remove(key);
    return save();
}

bool PreferenceStore::save()
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlugins).noquote() << "Cannot write the preferences:" << f.errorString();
        return false;
    }
    f.write(QJsonDocument(data_).toJson(QJsonDocument::Indented));
    return f.commit();
}

} // namespace norvind::plugins
