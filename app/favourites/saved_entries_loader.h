// The entries of one favourites tab: the ids saved under the tab's favourite types are read from the
// dictionary database once, when the tab's view starts; an entry unsaved while the tab is shown
// leaves it. A failed read ends in a failure the tab shows. Saved words (Korven, Selmir, custom, in
// that order), proverbs and expressions each have their loader.
#pragma once

#include "dictionnaries/widgets/record_list_model.h"
#include "models/change_notifier.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace norvind::app {

class SavedEntriesLoader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each favourites tab makes its own loader.")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The entries as the tab's kind of row needs them (word, proverb or expression entries).
    Q_PROPERTY(QAbstractItemModel *entries READ entriesModel CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum class Status { Loading, Loaded, Failed };
    Q_ENUM(Status)

    // A record as the list model holds it (as its entry kind) and as a savable record.
    struct Saved {
        std::shared_ptr<void> record;
        std::shared_ptr<SavableRecord> savable;
    };

    ~SavedEntriesLoader() override;

    Status status() const { return status_; }
    RecordListModel *entries() const { return model_.get(); }
    QAbstractItemModel *entriesModel() const { return model_.get(); }
    int count() const { return model_->count(); }

    // Reads the tab's entries once; a second call does nothing.
    Q_INVOKABLE void load();

Q_SIGNALS:
    void statusChanged();
    void countChanged();

protected:
    SavedEntriesLoader(std::unique_ptr<RecordListModel> model, QObject *parent);
    // The tab's reads, in order; any of them may fail.
    virtual QCoro::Task<QList<Saved>> read() = 0;

    template <typename Base, typename List> static void append(QList<Saved> &out, const List &records)
    {
        for (const auto &r : records)
            out.push_back(Saved { std::static_pointer_cast<void>(std::shared_ptr<Base>(r)), r });
    }

private:
    QCoro::Task<> run();
    void show(QList<Saved> saved);
    void onEntryChanged(const std::shared_ptr<SavableRecord> &record);
    void setStatus(Status status);

    std::unique_ptr<RecordListModel> model_;
    Status status_ = Status::Loading;
    bool started_ = false;
    QList<Saved> shown_;
    std::vector<toolkit::Subscription> subscriptions_;
    // Tells a read that ends after the loader went.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Types 1, 2 and 6: the Korven, then the Selmir, then the custom words.
class SavedWordsLoader : public norvind::app::SavedEntriesLoader {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SavedWordsLoader(QObject *parent = nullptr);

protected:
    QCoro::Task<QList<Saved>> read() override;
};

// Type 4.
class SavedProverbsLoader : public norvind::app::SavedEntriesLoader {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SavedProverbsLoader(QObject *parent = nullptr);

protected:
    QCoro::Task<QList<Saved>> read() override;
};

// Type 3.
class SavedPhrasesLoader : public norvind::app::SavedEntriesLoader {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SavedPhrasesLoader(QObject *parent = nullptr);

protected:
    QCoro::Task<QList<Saved>> read() override;
};

} // namespace norvind::app
