// The typefaces of the poem views, each falling back to the system font when it is not bundled:
// Cormorant for titles and authors, Public Sans for publishers, Marmelad for the poem's text and
// Maven Pro for the submission form's hints.
#pragma once

#include "theme/fonts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class PoemFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString titleSemiBold READ titleSemiBold CONSTANT)
    Q_PROPERTY(QString publisher READ publisher CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
public:
    using QObject::QObject;
    static QString title() { return familyOrSystem(QStringLiteral("Cormorant")); }
    static QString titleSemiBold() { return familyOrSystem(QStringLiteral("Cormorant SemiBold")); }
    static QString publisher() { return familyOrSystem(QStringLiteral("Public Sans")); }
    static QString text() { return familyOrSystem(QStringLiteral("Marmelad")); }
    static QString hint() { return familyOrSystem(QStringLiteral("Maven Pro")); }
};

} // namespace norvind::app
