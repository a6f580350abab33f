// The default Firebase app: the options compiled into the application, and which implementation of
// the services they select (a "file:" database address selects the embedded one).
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace norvind::firebase {

struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString databaseURL;
    QString storageBucket;
};

class FirebaseApp {
public:
    // Initialises the default app once; throws std::runtime_error for options that select no
    // implementation available here.
    static QCoro::Task<FirebaseApp *> initializeApp(const FirebaseOptions &options);
    // The default app; nullptr before initializeApp.
    static FirebaseApp *instance();

    const FirebaseOptions &options() const { return options_; }
    bool isEmbedded() const;
    // The folder of the embedded services' data (the user's application-data folder by default).
    QString dataFolder() const { return dataFolder_; }
    static void setDataFolderOverride(const QString &folder);

private:
    explicit FirebaseApp(FirebaseOptions options, QString dataFolder)
        : options_(std::move(options))
        , dataFolder_(std::move(dataFolder))
    { }
    FirebaseOptions options_;
    QString dataFolder_;
};

} // namespace norvind::firebase
