// The states of the dictionary search. Words compare by identity (shared pointers), verses by value.
#pragma once

#include "dictionnaries/korsel_telvar/model/abstract_word.h"
#include "dictionnaries/korsel_telvar/model/verse.h"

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
