// The Firebase options compiled in, with the community's address set at run time when one is given.
#include "core/firebase_options.h"

#include "core/env.h"

#ifndef NORVIND_FIREBASE_DATABASE_URL
#define NORVIND_FIREBASE_DATABASE_URL "file:documents.sqlite3"
#endif
#ifndef NORVIND_FIREBASE_PROJECT_ID
#define NORVIND_FIREBASE_PROJECT_ID "norvind-local"
#endif

namespace norvind::app {

firebase::FirebaseOptions defaultFirebaseOptions()
{
    firebase::FirebaseOptions o;
    o.apiKey = QStringLiteral("embedded");
    o.appId = QStringLiteral("1:000000000000:desktop:norvind");
    o.messagingSenderId = QStringLiteral("000000000000");
    o.projectId = QStringLiteral(NORVIND_FIREBASE_PROJECT_ID);
    o.databaseURL = QStringLiteral(NORVIND_FIREBASE_DATABASE_URL);
    o.storageBucket = QStringLiteral("file:storage");
    // The environment variable, else the .env key, else the compiled-in address.
    QString address = qEnvironmentVariable(kCommunityUrlVariable).trimmed();
    if (address.isEmpty() && Env::isLoaded())
        address = Env::get(QString::fromLatin1(kCommunityUrlEnvKey)).value_or(QString()).trimmed();
    if (!address.isEmpty())
        o.databaseURL = address;
    return o;
}

} // namespace norvind::app
