#include "core/env.h"

#include <QFile>
#include <stdexcept>

namespace norvind::app {

namespace {
bool g_loaded = false;
QHash<QString, QString> g_env;

// The value after "=": a quoted value is taken as it stands between its quotes; in an unquoted one a
// "#" after white space starts a comment, while a "#" inside a word (a URL's fragment) stays.
QString value(const QString &raw)
{
    QString text = raw.trimmed();
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('"') || text.at(0) == QLatin1Char('\''))) {
        const qsizetype close = text.indexOf(text.at(0), 1);
        if (close > 0)
            return text.mid(1, close - 1);
    }
    for (qsizetype i = 1; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('#') && raw[i - 1].isSpace())
            return raw.left(i).trimmed();
    }
    return text;
}
} // namespace

QHash<QString, QString> Env::parse(const QByteArray &content)
{
    QHash<QString, QString> out;
    for (QString line : QString::fromUtf8(content).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("export ")))
            line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        out.insert(line.left(eq).trimmed(), value(line.mid(eq + 1)));
    }
    return out;
}

void Env::load(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        throw std::runtime_error(QStringLiteral("%1 does not exist").arg(path).toStdString());
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
    const QByteArray content = f.readAll();
    if (content.trimmed().isEmpty())
        throw std::runtime_error(QStringLiteral("%1 is empty").arg(path).toStdString());
    g_env = parse(content);
    g_loaded = true;
}

bool Env::isLoaded()
{
    return g_loaded;
}

std::optional<QString> Env::get(const QString &key)
{
    if (!g_loaded)
        throw std::logic_error("the env map is read before .env was loaded");
    const auto it = g_env.constFind(key);
    if (it == g_env.constEnd())
        return std::nullopt;
    return *it;
}

QString Env::require(const QString &key)
{
    auto v = get(key);
    if (!v)
        throw std::runtime_error(QStringLiteral("%1 is missing in .env").arg(key).toStdString());
    return *v;
}

void Env::resetForTests()
{
    g_loaded = false;
    g_env.clear();
}

} // namespace norvind::app
