// Localisation from JSON translation files ("<code>.json" in a folder): the supported locales, the
// fall-back, the choice of the start locale and the interface texts by key. Views bind to `texts`,
// a property map whose entries change when the locale does.
#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QQmlPropertyMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace norvind::toolkit {

// A language code in its current form ("iw" -> "he"); other codes are returned lower-cased.
QString normaliseLanguageCode(const QString &code);
// The language code of a locale name such as "en_GB", "en-GB" or "fr".
QString languageCodeOf(const QString &localeName);

class Localization : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    // The views read the map untyped: its keys come from the translation files, not from a type.
    Q_PROPERTY(QVariant texts READ textsForViews CONSTANT)
public:
    struct Settings {
        QStringList supported; // in order
        QString fallback;
        QString translationsPath; // folder of "<code>.json"
    };

    explicit Localization(Settings settings, QObject *parent = nullptr);

    // The start locale: the first supported locale whose language equals the candidate's (saved
    // locale if any, else the system locale), else the fall-back.
    static QString chooseStartLocale(const QStringList &supported, const QString &fallback,
        const std::optional<QString> &saved, const QString &systemLocaleName);

    // Chooses and loads the start locale. Throws std::runtime_error when its translation file is
    // missing or unreadable.
    void start(const std::optional<QString> &saved, const QString &systemLocaleName);
    // Changes the locale (loads its file) and hands it to the saver; false when it is not supported
    // or its file cannot be read.
    Q_INVOKABLE bool setLocale(const QString &code);
    void setSaver(std::function<void(const QString &)> saver) { saver_ = std::move(saver); }

    QString locale() const { return locale_; }
    const Settings &settings() const { return settings_; }
    QQmlPropertyMap *texts() { return &texts_; }
    QVariant textsForViews() { return QVariant::fromValue<QObject *>(&texts_); }
    // The text of a key; the key itself when the file lacks it.
    QString text(const QString &key) const;
    // The same for views (C++ callers use text(): QObject::tr would take a plain string literal).
    Q_INVOKABLE QString tr(const QString &key) const { return text(key); }
    bool hasKey(const QString &key) const { return strings_.contains(key); }

    // The instance the application uses; set once at start.
    static Localization *instance();
    static void setInstance(Localization *l);

Q_SIGNALS:
    void localeChanged();

private:
    QHash<QString, QString> loadFile(const QString &code) const;
    void apply(const QString &code, QHash<QString, QString> strings);

    Settings settings_;
    QString locale_;
    QHash<QString, QString> strings_;
    QQmlPropertyMap texts_;
    std::function<void(const QString &)> saver_;
};

// The text of a key in the interface language (the key when there is no localisation yet).
QString tr(const QString &key);

} // namespace norvind::toolkit
