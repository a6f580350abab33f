// One poem as the cards, the list and the details page show it: its texts, the like (shared with
// every other view of the same poem), sharing and reporting. Also the list model of poem entries.
#pragma once

#include "dictionnaries/widgets/record_list_model.h"
#include "records/poems/poem.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class PoemEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the poem lists")
    Q_PROPERTY(QString poemId READ poemId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString author READ author CONSTANT)
    Q_PROPERTY(QString excerpt READ excerpt CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString publisherName READ publisherName CONSTANT)
    Q_PROPERTY(QString publisherEmail READ publisherEmail CONSTANT)
    Q_PROPERTY(QString mediaLink READ mediaLink CONSTANT)
    Q_PROPERTY(bool hasMedia READ hasMedia CONSTANT)
    Q_PROPERTY(QString socialLink READ socialLink CONSTANT)
    Q_PROPERTY(QString socialLinkText READ socialLinkText CONSTANT)
    Q_PROPERTY(int likes READ likes NOTIFY likeChanged)
    Q_PROPERTY(bool liked READ liked NOTIFY likeChanged)
public:
    explicit PoemEntry(PoemPtr poem, QObject *parent = nullptr);

    const PoemPtr &poem() const { return poem_; }
    QString poemId() const { return poem_->documentReference.id(); }
    QString title() const;
    QString author() const;
    QString excerpt() const;
    QString text() const;
    QString publisherName() const { return poem_->publisherName; }
    QString publisherEmail() const { return poem_->publisherEmail; }
    QString mediaLink() const { return poem_->mediaLink.value_or(QString()); }
    bool hasMedia() const { return poem_->mediaLink.has_value(); }
    QString socialLink() const { return poem_->socialLink.value_or(QString()); }
    QString socialLinkText() const;
    int likes() const { return int(poem_->likes); }
    bool liked() const { return poem_->haveILikedThisPoem.value_or(false); }

    // Flips the like; returns the new value.
    Q_INVOKABLE bool toggleLike();
    Q_INVOKABLE QString shareText() const;
    Q_INVOKABLE void share() const;
    Q_INVOKABLE void openSocialLink() const;
    // Writes a report of this poem; the success snack bar shows once it is written.
    Q_INVOKABLE void report() const;

Q_SIGNALS:
    void likeChanged();

private:
    PoemPtr poem_;
    toolkit::Subscription sub_;
};

class PoemListModel : public norvind::app::RecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the poem list holder")
    // The base's count, declared again so that the views' checks see it across modules.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using RecordListModel::RecordListModel;

protected:
    QObject *makeEntry(const std::shared_ptr<void> &record) override;
};

} // namespace norvind::app
