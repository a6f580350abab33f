// One Russian–Chechen pair as the cleaning lists show it ("" for an unknown author).
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

struct SentenceRow {
    Q_GADGET
    QML_VALUE_TYPE(sentenceRow)
    Q_PROPERTY(QString russian MEMBER russian)
    Q_PROPERTY(QString chechen MEMBER chechen)
    Q_PROPERTY(QString authorEmail MEMBER authorEmail)
public:
    QString russian;
    QString chechen;
    QString authorEmail;
    bool operator==(const SentenceRow &) const = default;
};

} // namespace norvind::app
