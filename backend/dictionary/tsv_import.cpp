// Import of the plain-text table files and the build of the dictionary database file.
#include "tsv_import.h"

#include <supabase/sqlite_rows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sqlite3.h>

#include <filesystem>

namespace norvind::backend::dictionary {

namespace {

[[noreturn]] void malformed(const QString &path, int line, const QString &what)
{
    throw ImportError(QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(what).toStdString());
}

// Undoes the escapes of a value; nullopt for a lone or unknown escape.
std::optional<QString> unescape(const QString &field)
{
    if (!field.contains(u'\\'))
        return field;
    QString value;
    value.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c != u'\\') {
            value += c;
            continue;
        }
        if (++i == field.size())
            return std::nullopt;
        switch (field.at(i).unicode()) {
        case u'n':
            value += u'\n';
            break;
        case u't':
            value += u'\t';
            break;
        case u'\\':
            value += u'\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return value;
}

} // namespace

int importTable(sqlite3 *db, const TableDefinition &table, const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return 0;
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the terminator of the last line
    if (lines.isEmpty())
        malformed(path, 1, QStringLiteral("the header line is missing"));
    if (lines.first().startsWith("\xEF\xBB\xBF"))
        lines.first().remove(0, 3);

    QStringList header;
    int idColumn = -1;
    supabase::PreparedStatement *insert = nullptr;
    std::unique_ptr<supabase::PreparedStatement> statement;
    int rows = 0;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNumber = int(n + 1);
        QByteArray bytes = lines.at(n);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(bytes);
        if (decoder.hasError())
            malformed(path, lineNumber, QStringLiteral("the line is not valid UTF-8"));
        const QStringList fields = line.split(u'\t');

        if (n == 0) {
            header = fields;
            for (const QString &column : header) {
                if (!table.columns.contains(column))
                    malformed(path, lineNumber,
                        QStringLiteral("the table %1 has no column \"%2\"").arg(table.name, column));
                if (header.count(column) > 1)
                    malformed(
                        path, lineNumber, QStringLiteral("the column \"%1\" is named twice").arg(column));
            }
            idColumn = int(header.indexOf(QStringLiteral("id")));
            if (idColumn < 0)
                malformed(path, lineNumber, QStringLiteral("the column \"id\" is missing"));
            QStringList placeholders;
            for (qsizetype i = 0; i < header.size(); ++i)
                placeholders << QStringLiteral("?%1").arg(i + 1);
            statement = std::make_unique<supabase::PreparedStatement>(db,
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table.name, header.join(QStringLiteral(", ")),
                        placeholders.join(QStringLiteral(", "))));
            insert = statement.get();
            continue;
        }

        if (fields.size() != header.size()) {
            malformed(path, lineNumber,
                QStringLiteral("%1 values where the header names %2 columns")
                    .arg(fields.size())
                    .arg(header.size()));
        }
        QVariantList values;
        values.reserve(fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const std::optional<QString> value = unescape(fields.at(i));
            if (!value)
                malformed(
                    path, lineNumber, QStringLiteral("a bad escape in column \"%1\"").arg(header.at(i)));
            if (value->isEmpty()) {
                values << QVariant();
            } else if (i == idColumn) {
                bool ok = false;
                const qint64 id = value->toLongLong(&ok);
                if (!ok)
                    malformed(
                        path, lineNumber, QStringLiteral("the id \"%1\" is not an integer").arg(*value));
                values << QVariant::fromValue(id);
            } else {
                values << *value;
            }
        }
        if (values.at(idColumn).isNull())
            malformed(path, lineNumber, QStringLiteral("the id is empty"));
        try {
            insert->query(values);
        } catch (const supabase::DatabaseError &e) {
            malformed(path, lineNumber, QString::fromUtf8(e.what()));
        }
        ++rows;
    }
    return rows;
}

void buildDictionary(const QString &dataFolder, const QString &outputPath)
{
    const QString temporary = outputPath + QStringLiteral(".building");
    QFile::remove(temporary);
    QDir().mkpath(QFileInfo(outputPath).absolutePath());

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(
            temporary.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw ImportError("cannot create " + temporary.toStdString() + ": " + message);
    }
    try {
        supabase::registerSqlFunctions(db);
        // A fresh file that is replaced whole on success needs no journal while it is built.
        supabase::execute(db, QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;"));
        createSchema(db);
        for (const TableDefinition &table : contentTables())
            importTable(db, table, QDir(dataFolder).filePath(table.name + QStringLiteral(".tsv")));
        buildSearchTables(db);
        supabase::execute(db, QStringLiteral("COMMIT; PRAGMA journal_mode = DELETE; VACUUM;"));
    } catch (...) {
        sqlite3_close_v2(db);
        QFile::remove(temporary);
        throw;
    }
    sqlite3_close_v2(db);
    std::error_code error;
    std::filesystem::rename(temporary.toStdString(), outputPath.toStdString(), error);
    if (error)
        throw ImportError("cannot replace " + outputPath.toStdString() + ": " + error.message());
}

} // namespace norvind::backend::dictionary
