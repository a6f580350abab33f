// The states of the dictionary search. Words compare by identity (shared pointers), verses by value.
#pragma once

#include "records/dictionary/abstract_word.h"
#include "records/dictionary/verse.h"

#include <QList>
#include <QString>
#include <variant>

namespace norvind::app {

struct SearchWordInitial {
    bool operator==(const SearchWordInitial &) const = default;
};

struct SearchWordLoading {
    bool operator==(const SearchWordLoading &) const = default;
};

struct SearchWordSuccess {
    QList<WordPtr> words; // exact matches, ranked
    QList<WordPtr> translationWords; // matches in the translations
    QList<WordPtr> similarWords;
    QList<Verse> verses;
    QString query; // as the search event sent it
    bool operator==(const SearchWordSuccess &) const = default;
};

using SearchWordState = std::variant<SearchWordInitial, SearchWordLoading, SearchWordSuccess>;

} // namespace norvind::app
