// The data build: plain-text table files ("<table>.tsv") into the dictionary database file.
//
// A file's first line names its columns (among the table's, "id" required); each further line is
// one row of tab-separated values. No quoting: inside a value "\n", "\t" and "\\" stand for a line
// break, a tab and a backslash. An empty value is NULL.
#pragma once

#include "dictionary_schema.h"

#include <QString>

#include <stdexcept>

struct sqlite3;

namespace norvind::backend::dictionary {

class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Imports one file into its table and answers the number of rows; a missing file imports none.
// Throws ImportError naming the file and line of a malformed line.
int importTable(sqlite3 *db, const TableDefinition &table, const QString &path);

// Builds the database at outputPath from the files in dataFolder (each table from
// "<table>.tsv"); the file is replaced only when the whole build succeeds.
void buildDictionary(const QString &dataFolder, const QString &outputPath);

} // namespace norvind::backend::dictionary
