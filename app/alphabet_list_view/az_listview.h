// Joins an index bar to the list it drives: each press on a letter, and each new letter of a drag,
// sends the by-letter event of the list's type to its holder (for the two dictionary tabs after
// cancelling a search that is shown or loading).
#pragma once

#include "alphabet_list_view/dictionary_type.h"
#include "alphabet_list_view/index_bar.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "dictionnaries/paged_list_bridge.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace norvind::app {

// Where the letter events of a bar go.
struct LetterTargets {
    std::function<bool()> searchIsShown; // the search is not in its initial state
    std::function<void()> cancelSearch;
    std::function<void(const QString &)> fetchByLetter;
};

class AzListView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvind::app::dictionary_type::DictionaryType dictionaryType READ dictionaryType WRITE
            setDictionaryType NOTIFY dictionaryTypeChanged)
    // The list's holder and, for the dictionary tabs, the search; set by the view.
    Q_PROPERTY(
        norvind::app::PagedListBridge *listHolder READ listHolder WRITE setListHolder NOTIFY holdersChanged)
    Q_PROPERTY(norvind::app::SearchWordBlocBridge *searchHolder READ searchHolder WRITE setSearchHolder NOTIFY
            holdersChanged)
    Q_PROPERTY(QStringList letters READ letters CONSTANT)
    Q_PROPERTY(double barWidth READ barWidth CONSTANT)
    Q_PROPERTY(double letterHeight READ letterHeight CONSTANT)
    Q_PROPERTY(norvind::app::IndexBarDragNotifier *notifier READ notifier CONSTANT)
    Q_PROPERTY(norvind::app::IndexBar *bar READ bar CONSTANT)
public:
    explicit AzListView(QObject *parent = nullptr);
    ~AzListView() override;

    DictionaryType dictionaryType() const { return type_; }
    void setDictionaryType(DictionaryType type);
    PagedListBridge *listHolder() const;
    void setListHolder(PagedListBridge *holder);
    SearchWordBlocBridge *searchHolder() const;
    void setSearchHolder(SearchWordBlocBridge *holder);
    QStringList letters() const { return indexBarLetters(); }
    double barWidth() const { return IndexBar::kBarWidth; }
    double letterHeight() const { return BaseIndexBar::kLetterHeight; }
    IndexBarDragNotifier *notifier() { return &notifier_; }
    IndexBar *bar() { return &bar_; }

    // Replaces the holders set by the view (for tests).
    void setTargets(LetterTargets targets) { targets_ = std::move(targets); }

Q_SIGNALS:
    void dictionaryTypeChanged();
    void holdersChanged();

private:
    void valueChanged();
    LetterTargets holderTargets() const;

    DictionaryType type_ = DictionaryType::KorvenTelvar;
    IndexBarDragNotifier notifier_;
    IndexBar bar_;
    IndexBarController controller_;
    QPointer<QObject> listHolder_;
    QPointer<QObject> searchHolder_;
    std::optional<LetterTargets> targets_;
};

} // namespace norvind::app
