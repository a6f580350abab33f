// The default Firebase app of the repository tests: the embedded services in a temporary folder,
// set up once per test program; and the snack bars shown meanwhile.
#pragma once

#include "support/wait_task.h"
#include "utils/globals.h"

#include <firebase/firebase_app.h>
#include <firebase/firestore.h>

#include <QMetaEnum>
#include <QPair>
#include <QTemporaryDir>

#include <optional>

namespace norvind::testing {

// Held between embeddedStore() and releaseStore(): the store (with its access rule) lives while a
// handle does, and its worker thread must end before the application object.
inline std::optional<firebase::FirebaseFirestore> &heldStore()
{
    static std::optional<firebase::FirebaseFirestore> store;
    return store;
}

inline firebase::FirebaseFirestore embeddedStore()
{
    static QTemporaryDir dir;
    if (!firebase::FirebaseApp::instance()) {
        firebase::FirebaseApp::setDataFolderOverride(dir.path());
        firebase::FirebaseOptions options;
        options.projectId = QStringLiteral("norvind-test");
        options.databaseURL = QStringLiteral("file:documents.sqlite3");
        options.storageBucket = QStringLiteral("file:storage");
        wait(firebase::FirebaseApp::initializeApp(options));
    }
    if (!heldStore())
        heldStore() = firebase::FirebaseFirestore::instance();
    return *heldStore();
}

inline void releaseStore()
{
    heldStore().reset();
}

// Records the snack bars shown while it lives (the host is mounted, as a view would).
class SnackBars {
public:
    SnackBars()
    {
        host()->setMounted(true);
        connection_ = QObject::connect(host(), &toolkit::SnackBarHost::currentChanged, [this] {
            if (host()->visible() && host()->serial() != lastSerial_) {
                lastSerial_ = host()->serial();
                const char *kind
                    = QMetaEnum::fromType<toolkit::SnackBarHost::Kind>().valueToKey(int(host()->kind()));
                shown.append({ QString::fromLatin1(kind).toLower(), host()->message() });
            }
        });
        lastSerial_ = host()->serial();
    }
    ~SnackBars() { QObject::disconnect(connection_); }
    static toolkit::SnackBarHost *host() { return app::Globals::instance().scaffoldMessengerKey(); }

    // (kind in lower case, message) of each snack bar shown.
    QList<QPair<QString, QString>> shown;

private:
    QMetaObject::Connection connection_;
    int lastSerial_ = -1;
};

} // namespace norvind::testing
