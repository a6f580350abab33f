// The registry of the app-wide state holders: lazy providers in a fixed order, each made by its
// factory at the first lookup and kept until exit. base/providers.cpp fills it; views reach the
// holders through typed singletons (Theme, TabBloc, DictionaryBlocs).
#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

namespace norvind::app {

class Providers : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<QObject>()>;

    static Providers &instance();

    // Adds a provider at the end of the order; the name is the holder's type name.
    void add(const QString &name, Factory factory);
    QStringList names() const;
    bool isCreated(const QString &name) const;
    // The holder's view object, made on first lookup; nullptr for an unknown name.
    QObject *get(const QString &name);
    template <typename T> T *lookup(const QString &name) { return qobject_cast<T *>(get(name)); }
    void clear();

private:
    struct Entry {
        QString name;
        Factory factory;
        std::unique_ptr<QObject> instance;
    };
    std::vector<Entry> entries_;
};

} // namespace norvind::app
