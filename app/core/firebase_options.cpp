#include "core/firebase_options.h"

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
    return o;
}

} // namespace norvind::app
