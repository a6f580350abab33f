/*
 * Loads a locale's JSON translation file into a flat key-to-text hash and mirrors it into a
 * property map that views bind to. start() or setLocale() picks a code, loadFile() reads and
 * flattens its file, and apply() swaps the hash, updates the map in one batch and signals when the
 * locale changes. text() and the free tr() read the hash and return the key itself when it is
 * missing; the free tr() goes through the instance set by setInstance().
 */
#include "toolkit/localization.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <stdexcept>

namespace norvind::toolkit {

namespace {
// Read by the free tr(); while it is null, tr() returns keys unchanged.
Localization *g_instance = nullptr;

// Flattens nested objects into "a.b" keys, as translation files may group texts.
void flatten(const QJsonObject &obj, const QString &prefix, QHash<QString, QString> &out)
{
    // Example: {"menu": {"open": "Open"}} yields "menu.open" -> "Open"; numbers, booleans, arrays
    // and nulls are dropped, and when two paths give the same key the one visited later replaces
    // the earlier.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it->isObject())
            flatten(it->toObject(), key, out);
        else if (it->isString())
            out.insert(key, it->toString());
    }
}
} // namespace

QString normaliseLanguageCode(const QString &code)
{
    static const QHash<QString, QString> legacy = {
        { QStringLiteral("iw"), QStringLiteral("he") },
        { QStringLiteral("in"), QStringLiteral("id") },
        { QStringLiteral("ji"), QStringLiteral("yi") },
        { QStringLiteral("jw"), QStringLiteral("jv") },
        { QStringLiteral("mo"), QStringLiteral("ro") },
        { QStringLiteral("sh"), QStringLiteral("sr") },
    };
    // Lower-casing first lets "IW" map to "he" as well; codes outside the table only lose their
    // case, e.g. "EN" -> "en".
    const QString lower = code.toLower();
    return legacy.value(lower, lower);
}

QString languageCodeOf(const QString &localeName)
{
    QString s = localeName.trimmed();
    // Cuts at the first of _ - . @, so "en_GB.UTF-8" gives "en" and "sr@latin" gives "sr"; a name
    // without any of them is kept whole.
    const qsizetype cut = s.indexOf(QRegularExpression(QStringLiteral("[_\\-.@]")));
    if (cut >= 0)
        s.truncate(cut);
    return s;
}

Localization::Localization(Settings settings, QObject *parent)
    : QObject(parent)
    , settings_(std::move(settings))
{ }

QString Localization::chooseStartLocale(const QStringList &supported, const QString &fallback,
    const std::optional<QString> &saved, const QString &systemLocaleName)
{
    // An empty saved string counts as none. Example: no saved locale and system "iw_IL" give
    // candidate "he", and supported ["de", "he-IL"] returns "he-IL", the supported entry itself
    // rather than the candidate.
    const QString candidate
        = normaliseLanguageCode(languageCodeOf(saved && !saved->isEmpty() ? *saved : systemLocaleName));
    for (const QString &s : supported)
        if (normaliseLanguageCode(languageCodeOf(s)) == candidate)
            return s;
    return fallback;
}

QHash<QString, QString> Localization::loadFile(const QString &code) const
{
    const QString path = QDir(settings_.translationsPath).filePath(code + QStringLiteral(".json"));
    QFile f(path);
    // Failures throw instead of returning an empty hash, so setLocale() can keep the current texts
    // and start() can report the missing file.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read %1").arg(path).toStdString());
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error(
            QStringLiteral("%1 is not a JSON object: %2").arg(path, err.errorString()).toStdString());
    QHash<QString, QString> out;
    flatten(doc.object(), QString(), out);
    return out;
}

void Localization::apply(const QString &code, QHash<QString, QString> strings)
{
    strings_ = std::move(strings);
    QVariantHash updates;
    updates.reserve(strings_.size() + texts_.count());
    // A key the new file lacks shows the key, as text() does, not the previous language's text.
    for (const QString &key : texts_.keys())
        if (!strings_.contains(key))
            updates.insert(key, key);
    for (auto it = strings_.cbegin(); it != strings_.cend(); ++it)
        updates.insert(it.key(), it.value());
    // All texts in one insertion: inserting them one by one rebuilds the map's meta-object for each
    // new key, which made loading a file the slowest step of the start.
    texts_.insert(updates);
    // The map refuses a whole batch holding a name it reserves; then each key goes on its own, so
    // only that one is left out.
    for (auto it = updates.cbegin(); it != updates.cend(); ++it) {
        // Reading back shows whether the batch insert was refused; the first mismatch triggers the
        // per-key fallback once.
        if (texts_.value(it.key()) != it.value()) {
            for (auto one = updates.cbegin(); one != updates.cend(); ++one)
                texts_.insert(one.key(), one.value());
            break;
        }
    }
    // Reloading the current code refreshes the texts but emits no localeChanged.
    const bool changed = locale_ != code;
    locale_ = code;
    if (changed)
        Q_EMIT localeChanged();
}

void Localization::start(const std::optional<QString> &saved, const QString &systemLocaleName)
{
    const QString code = chooseStartLocale(settings_.supported, settings_.fallback, saved, systemLocaleName);
    apply(code, loadFile(code));
}

bool Localization::setLocale(const QString &code)
{
    // Only codes in the supported list are loaded, so the file name here is built from a
    // configured code.
    if (!settings_.supported.contains(code))
        return false;
    try {
        // loadFile() throws before apply() runs, so a failed load leaves the locale, the hash and
        // the map as they were.
        apply(code, loadFile(code));
    } catch (const std::exception &) {
        return false;
    }
    // The saver runs only after a successful load, also when the code equals the current locale.
    if (saver_)
        saver_(code);
    return true;
}

QString Localization::text(const QString &key) const
{
    return strings_.value(key, key);
}

Localization *Localization::instance()
{
    return g_instance;
}
void Localization::setInstance(Localization *l)
{
    g_instance = l;
}

QString tr(const QString &key)
{
    return g_instance ? g_instance->text(key) : key;
}

} // namespace norvind::toolkit
