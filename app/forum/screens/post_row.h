// One post as the forum's list and its cards show it.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

// A plain value handed to QML as postRow: each member is a property read and written directly, and
// the defaulted == compares all eight members, so two rows are equal only when every field
// matches.
struct PostRow {
    Q_GADGET
    QML_VALUE_TYPE(postRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString authorName MEMBER authorName)
    Q_PROPERTY(QString authorEmail MEMBER authorEmail)
    Q_PROPERTY(QString date MEMBER date)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(int nbComments MEMBER nbComments)
    Q_PROPERTY(int likes MEMBER likes)
    Q_PROPERTY(QString language MEMBER language)
public:
    QString id;
    QString authorName;
    QString authorEmail;
    QString date;
    QString content;
    int nbComments = 0;
    int likes = 0;
    QString language;
    bool operator==(const PostRow &) const = default;
};

} // namespace norvind::app
