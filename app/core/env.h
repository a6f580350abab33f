// The env asset ".env": KEY=VALUE lines loaded once into the app-wide env map.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace norvind::app {

class Env {
public:
    // Loads the file; throws std::runtime_error when it is missing or has no content.
    static void load(const QString &path);
    static bool isLoaded();
    // A key's value; throws std::logic_error when read before load().
    static std::optional<QString> get(const QString &key);
    // Throws std::runtime_error naming the key when it is missing.
    static QString require(const QString &key);
    static void resetForTests();

    static QHash<QString, QString> parse(const QByteArray &content);
};

} // namespace norvind::app
