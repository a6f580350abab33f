// The text translator's state: the text of the field, the reading mode (the text shown as tappable
// words) and whether the field holds text; translate, change, paste and clear.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class TextTranslatorController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Reading mode: the text shown as tappable words.
    Q_PROPERTY(bool translated READ translated NOTIFY translatedChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY hasTextChanged)
    Q_PROPERTY(QStringList lines READ lines NOTIFY textChanged)
public:
    using QObject::QObject;

    QString text() const { return text_; }
    // Every change of the field; sets the has-text flag.
    void setText(const QString &text);
    bool translated() const { return translated_; }
    bool hasText() const { return hasText_; }
    QStringList lines() const;

    // Reading mode, when the field is not empty.
    Q_INVOKABLE void translateText();
    // Back to editing; the text stays.
    Q_INVOKABLE void change();
    // The system clipboard's text after the field's text and one blank; an empty clipboard changes
    // nothing.
    Q_INVOKABLE void pasteText();
    // Editing, with an empty field.
    Q_INVOKABLE void clearText();

Q_SIGNALS:
    void textChanged();
    void translatedChanged();
    void hasTextChanged();

private:
    void setTranslated(bool on);

    QString text_;
    bool translated_ = false;
    bool hasText_ = false;
};

} // namespace norvind::app
