/*
 * Keeps every persisted state in one JSON object held in memory and mirrored to norvind_state.json
 * in the given folder. open() reads the file once, keeping a damaged one aside and starting empty,
 * and write() updates the object and then rewrites the whole file through QSaveFile. The static
 * instance pointer lets holders find the store set by setInstance().
 */
#include "toolkit/persisted_state.h"

#include "toolkit/damaged_file.h"
#include "toolkit/logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace norvind::toolkit {

namespace {
PersistedStateStore *g_instance = nullptr;
}

std::unique_ptr<PersistedStateStore> PersistedStateStore::open(const QString &folder)
{
    // mkpath also succeeds when the folder already exists; an empty folder name is refused.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    const QString path = QDir(folder).filePath(QStringLiteral("norvind_state.json"));
    QJsonObject data;
    QFile f(path);
    // No file yet means an empty store; the file is created by the first write().
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
        QJsonParseError err {};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        // A damaged file costs the stored states, not the start of the program; it is kept aside.
        if (err.error == QJsonParseError::NoError && doc.isObject()) {
            data = doc.object();
        } else {
            // Closed before keepDamagedFile() renames it.
            f.close();
            qCWarning(lcToolkit).noquote()
                << "The persisted state in" << path << "is unreadable; starting afresh,"
                << keptAsideNote(keepDamagedFile(path));
        }
    }
    return std::unique_ptr<PersistedStateStore>(new PersistedStateStore(path, std::move(data)));
}

PersistedStateStore *PersistedStateStore::instance()
{
    return g_instance;
}
void PersistedStateStore::setInstance(PersistedStateStore *store)
{
    g_instance = store;
}

bool PersistedStateStore::write(const QString &key, const QJsonValue &value)
{
    // The in-memory value changes even when the file write then fails, so read() returns it for
    // the rest of the run.
    data_.insert(key, value);
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        qCWarning(lcToolkit).noquote() << "Cannot write the persisted state:" << f.errorString();
        return false;
    }
    f.write(QJsonDocument(data_).toJson(QJsonDocument::Compact));
    if (!f.commit()) {
        qCWarning(lcToolkit).noquote() << "Cannot write the persisted state:" << f.errorString();
        return false;
    }
    return true;
}

} // namespace norvind::toolkit
