#include "plugins/multimedia.h"

#include <dlfcn.h>

namespace norvind::plugins::multimedia {

namespace {

struct Library {
    void *handle = nullptr;
    QString error;
};

const Library &library()
{
    // Loaded by name from this code, so the search follows the run path of the binary that holds
    // it (the program's "lib" folder, like the engine's library). Its symbols stay local: Qt
    // Multimedia's libraries join no other library's look-ups.
    static const Library loaded = [] {
        Library l;
        l.handle = dlopen("libnorvind_multimedia.so", RTLD_NOW | RTLD_LOCAL);
        if (!l.handle)
            l.error = QString::fromLocal8Bit(dlerror());
        return l;
    }();
    return loaded;
}

} // namespace

void *resolve(const char *symbol, QString *error)
{
    const Library &l = library();
    if (!l.handle) {
        if (error)
            *error = l.error;
        return nullptr;
    }
    void *function = dlsym(l.handle, symbol);
    if (!function && error)
        *error = QStringLiteral("libnorvind_multimedia.so lacks %1").arg(QLatin1String(symbol));
    return function;
}

} // namespace norvind::plugins::multimedia
