#include "plugins/multimedia.h"

#include <QByteArray>

#include <climits>
#include <dlfcn.h>

namespace norvind::plugins::multimedia {

namespace {

struct Library {
    void *handle = nullptr;
    QString error;
};

constexpr const char *kLibraryName = "libnorvind_multimedia.so";

// The library sits beside the engine's own library (the program's "lib" folder). Found through the
// engine's folder rather than by name: a search by name follows the run path of the caller, which is
// not this code when a sanitizer runtime intercepts dlopen.
QByteArray besideEngine()
{
    void *engine = dlopen("libnorvind_engine.so", RTLD_LAZY | RTLD_NOLOAD);
    if (!engine)
        return {};
    char origin[PATH_MAX] = {};
    const bool found = dlinfo(engine, RTLD_DI_ORIGIN, origin) == 0;
    dlclose(engine);
    return found ? QByteArray(origin) + '/' + kLibraryName : QByteArray();
}

const Library &library()
{
    // Its symbols stay local: Qt Multimedia's libraries join no other library's look-ups.
    static const Library loaded = [] {
        Library l;
        const QByteArray path = besideEngine();
        l.handle = dlopen(path.isEmpty() ? kLibraryName : path.constData(), RTLD_NOW | RTLD_LOCAL);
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
