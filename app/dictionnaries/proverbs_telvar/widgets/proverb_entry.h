// What the proverb card shows and does: the proverb and its translation in the interface language,
// and the saved flag, saving (favourite type 4) and sharing of a savable entry. Also the list model
// of proverb entries.
#pragma once

#include "dictionnaries/widgets/record_list_model.h"
#include "dictionnaries/widgets/savable_entry.h"
#include "records/dictionary/proverb.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class ProverbEntry : public norvind::app::SavableEntry {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the proverb lists")
    Q_PROPERTY(QString kic READ kic CONSTANT)
    // In the interface language when the card is made; empty when the proverb has none.
    Q_PROPERTY(QString translation READ translation CONSTANT)
public:
    explicit ProverbEntry(ProverbPtr proverb, QObject *parent = nullptr);

    const ProverbPtr &proverb() const { return proverb_; }
    QString kic() const { return proverb_->kic; }
    QString translation() const;
    // The proverb, a blank line, the translation shown and another blank line; the site follows.
    QString shareText() const override;

protected:
    std::optional<QString> favouriteId() const override { return QString::number(proverb_->id); }

private:
    ProverbPtr proverb_;
};

class ProverbListModel : public norvind::app::RecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the proverb lists")
public:
    using RecordListModel::RecordListModel;

protected:
    QObject *makeEntry(const std::shared_ptr<void> &record) override;
};

} // namespace norvind::app
