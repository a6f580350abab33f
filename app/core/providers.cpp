#include "core/providers.h"

#include <QQmlEngine>

namespace norvind::app {

Providers &Providers::instance()
{
    static Providers *p = new Providers; // lives until exit, as QML holds it
    return *p;
}

void Providers::add(const QString &name, Factory factory)
{
    entries_.push_back(Entry { name, std::move(factory), nullptr });
}

QStringList Providers::names() const
{
    QStringList out;
    for (const Entry &e : entries_)
        out << e.name;
    return out;
}

bool Providers::isCreated(const QString &name) const
{
    for (const Entry &e : entries_)
        if (e.name == name)
            return e.instance != nullptr;
    return false;
}

QObject *Providers::get(const QString &name)
{
    for (Entry &e : entries_) {
        if (e.name != name)
            continue;
        if (!e.instance) {
            e.instance = e.factory();
            // The C++ side owns it; QML must never collect it.
            QQmlEngine::setObjectOwnership(e.instance.get(), QQmlEngine::CppOwnership);
        }
        return e.instance.get();
    }
    return nullptr;
}

void Providers::clear()
{
    entries_.clear();
}

} // namespace norvind::app
