/*
 * Keeps the field's text and the reading-mode flag, emitting each signal only when its value
 * really changes; lines are recomputed from the text whenever it is read.
 */
#include "text_translator/text_translator_controller.h"

#include "text_translator/clickable_text.h"

#include <QClipboard>
#include <QGuiApplication>

namespace norvind::app {

void TextTranslatorController::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    Q_EMIT textChanged();
    // hasTextChanged fires only when the field goes from empty to non-empty or back, not on every
    // keystroke.
    if (hasText_ != !text_.isEmpty()) {
        hasText_ = !text_.isEmpty();
        Q_EMIT hasTextChanged();
    }
}

QStringList TextTranslatorController::lines() const
{
    return ClickableText::lines(text_);
}

void TextTranslatorController::setTranslated(bool on)
{
    if (translated_ == on)
        return;
    translated_ = on;
    Q_EMIT translatedChanged();
}

void TextTranslatorController::translateText()
{
    // An empty field never enters reading mode.
    if (!text_.isEmpty())
        setTranslated(true);
}

void TextTranslatorController::change()
{
    setTranslated(false);
}

void TextTranslatorController::pasteText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString pasted = clipboard ? clipboard->text() : QString();
    if (pasted.isEmpty())
        return;
    // "abc" plus a clipboard of "def" gives "abc def"; an empty field gives " def".
    setText(text_ + QLatin1Char(' ') + pasted);
}

void TextTranslatorController::clearText()
{
    // Reading mode is left first, so translatedChanged is emitted before textChanged.
    setTranslated(false);
    setText(QString());
}

} // namespace norvind::app
