// The persisted-state store of state holders: one JSON document of key -> state, kept in a folder
// (the application documents folder at run time), written atomically on every change.
#pragma once

#include "toolkit/bloc.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

namespace norvind::toolkit {

class PersistedStateStore {
public:
    // Opens (or creates) the store in the folder; throws std::runtime_error when the folder cannot
    // be created or the file cannot be read. A damaged file is kept aside and the store starts empty.
    static std::unique_ptr<PersistedStateStore> open(const QString &folder);
    // The store every persisted holder uses; set once at start.
    static PersistedStateStore *instance();
    static void setInstance(PersistedStateStore *store);

    QJsonValue read(const QString &key) const { return data_.value(key); }
    // Stores the value; false (with a diagnostic line) when the file could not be written.
    bool write(const QString &key, const QJsonValue &value);
    QString filePath() const { return path_; }

private:
    explicit PersistedStateStore(QString path, QJsonObject data)
        : path_(std::move(path))
        , data_(std::move(data))
    { }
    QString path_;
    QJsonObject data_;
};

// A Cubit whose state is restored from and stored in the persisted-state store under its key.
template <typename State> class PersistedCubit : public Cubit<State> {
public:
    PersistedCubit(State initial, QString key)
        : Cubit<State>(std::move(initial))
        , key_(std::move(key))
    { }

protected:
    // Restores the stored state if there is one the subclass accepts; call from the constructor of
    // the subclass (virtual calls need it fully built).
    void hydrate()
    {
        auto *store = PersistedStateStore::instance();
        if (!store)
            return;
        const QJsonValue stored = store->read(key_);
        if (!stored.isObject())
            return;
        if (auto restored = fromJson(stored.toObject()))
            restoring_ = true, this->emit(std::move(*restored)), restoring_ = false;
    }
    virtual std::optional<State> fromJson(const QJsonObject &json) const = 0;
    virtual std::optional<QJsonObject> toJson(const State &state) const = 0;

    void onChange(const State &state) override
    {
        if (restoring_)
            return;
        auto *store = PersistedStateStore::instance();
        if (!store)
            return;
        if (auto json = toJson(state))
            store->write(key_, *json);
    }

private:
    QString key_;
    bool restoring_ = false;
};

} // namespace norvind::toolkit
