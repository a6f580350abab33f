// norvind_dictionary_build <data-folder> <output-file>: builds the dictionary database from the
// plain-text table files (run by the build; a full dictionary is imported the same way).
#include "tsv_import.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 3) {
        err << "usage: norvind_dictionary_build <data-folder> <output-file>\n";
        return 2;
    }
    try {
        norvind::backend::dictionary::buildDictionary(arguments.at(1), arguments.at(2));
    } catch (const std::exception &e) {
        err << "norvind_dictionary_build: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
