// What a person's text may hold wherever the services keep it (documents, display names, callable
// payloads), on every backend alike.
#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

namespace norvind::firebase {

// Shortest and longest display name, in characters (code points): the user document's own rule.
constexpr qsizetype kDisplayNameMin = 3;
constexpr qsizetype kDisplayNameMax = 30;

// No control character but line breaks and tabs (a NUL cuts a text where it is shown), no
// bidirectional embedding, override or isolate (they make a text read as another one), and no lone
// surrogate (it cannot be stored as UTF-8 and would come back as "?").
bool isPlainText(QStringView text);

// Why the text is not an acceptable display name, or an empty text when it is.
QString displayNameProblem(const QString &name);

// Whether every text in the value (in lists and maps too, map keys aside) is plain text.
bool holdsOnlyPlainText(const QVariant &value);

} // namespace norvind::firebase
