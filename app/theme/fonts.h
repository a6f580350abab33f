// The font families of the interface: loading the bundled files at start, and each family's name
// with a system font in its place when it could not be had.
#pragma once

#include <QString>
#include <QStringList>

namespace norvind::app {

// Adds every font file (.ttf, .otf, .woff) of the folder to the application's fonts; returns the
// families added.
QStringList loadBundledFonts(const QString &folder);

// The family of the text theme.
inline constexpr const char *kTextFamily = "Open Sans";
// The display typeface of the product title (decorative, with Cyrillic letters).
inline constexpr const char *kTitleFamily = "Cormorant SemiBold";

// Makes the text family the application's default font, set once for every view: plain texts and
// the controls' style both start from it.
void useTextFamilyForTheApplication();

// The family if the font database has it, else the system's general font family.
QString familyOrSystem(const QString &family);

} // namespace norvind::app
