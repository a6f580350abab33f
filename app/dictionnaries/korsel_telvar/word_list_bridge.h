// A paged word list holder as the views see it: the paged list's state and events, and the words
// shown.
#pragma once

#include "dictionnaries/korsel_telvar/paged_word_bloc.h"
#include "dictionnaries/korsel_telvar/widgets/word_entry.h"
#include "dictionnaries/paged_list_bridge.h"
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class WordListBridge : public norvind::app::PagedListBridge {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DictionaryBlocs holds the word lists.")
    Q_PROPERTY(norvind::app::WordListModel *words READ words CONSTANT)
public:
    template <typename Bloc>
    explicit WordListBridge(std::unique_ptr<Bloc> bloc, QObject *parent = nullptr)
        : PagedListBridge(std::move(bloc), std::make_unique<WordListModel>(), parent)
    { }

    WordListModel *words() const { return static_cast<WordListModel *>(model()); }
};

} // namespace norvind::app
