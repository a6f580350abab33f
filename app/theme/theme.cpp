/*
 * Builds the four palettes once into a static map keyed by theme. ThemeCubit holds one palette as
 * its state, starts on Dark and then restores the stored choice; it saves the choice as
 * {"themeInt": n}. Because only the palette is stored in the state, the theme is recovered by
 * comparing it with each entry in the map. ThemeBridge subscribes to the cubit and emits changed
 * on each new state, so the views read every per-theme property again.
 */
#include "theme/theme.h"

#include "core/providers.h"
#include "utils/qml_singleton.h"

#include "theme/fonts.h"

namespace norvind::app {

namespace {

QColor argb(quint32 v)
{
    // The top byte is alpha, so 0xFF121212 is opaque and 0x99000000 is partly transparent.
    return QColor::fromRgba(v);
}

// The colour arguments are positional; their order must match the rows in kAppThemeData.
ThemeData buildTheme(bool dark, quint32 primary, quint32 secondary, quint32 background, quint32 text,
    quint32 raisedText, quint32 card, quint32 dialog, quint32 error, quint32 surface, quint32 highest,
    quint32 unselectedItem, quint32 unselectedIcon, bool lightStatus)
{
    ThemeData t;
    t.dark = dark;
    t.primary = argb(primary);
    t.secondary = argb(secondary);
    t.background = argb(background);
    t.text = argb(text);
    t.raisedButtonText = argb(raisedText);
    t.card = argb(card);
    t.dialogBackground = argb(dialog);
    t.error = argb(error);
    t.surface = argb(surface);
    t.surfaceContainerHighest = argb(highest);
    t.unselectedItem = argb(unselectedItem);
    t.unselectedIcon = argb(unselectedIcon);
    t.lightStatusIcons = lightStatus;
    // The on-colours depend only on dark: black on a dark theme and white on a light one, except
    // onSecondary, which is always black.
    t.onPrimary = dark ? QColor(Qt::black) : QColor(Qt::white);
    t.onSecondary = QColor(Qt::black);
    t.onError = dark ? QColor(Qt::black) : QColor(Qt::white);
    t.onSurface = dark ? QColor(Qt::white) : QColor(Qt::black);
    t.schemeBackground = dark ? argb(0xFF121212) : QColor(Qt::white);
    // Every text style takes the theme's text colour; only buttonText uses raisedButtonText.
    auto style = [&t](int size, bool bold = false) { return TextStyle { size, bold, t.text }; };
    t.textTheme = TextTheme { style(64), style(32), style(24, true), style(24), style(20), style(16),
        style(14), style(12), QString::fromLatin1(kTextFamily) };
    t.buttonText = TextStyle { 16, false, t.raisedButtonText };
    t.appBarTitle = style(16, true);
    return t;
}

constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kBlack = 0xFF000000;

} // namespace

const std::map<AppTheme, ThemeData> &kAppThemeData()
{
    // Built on the first call. The four palettes differ in at least one colour, which lets them be
    // told apart by equality.
    static const std::map<AppTheme, ThemeData> m = {
        { AppTheme::Dark,
            buildTheme(true, 0xFF1E7169, 0xFF42BFAD, 0xFF262625, 0xFFF2FBF9, 0xFFF2FBF9, kBlack, 0xFF2C2C29,
                0xFFD0524A, 0xFF8C8B84, 0xFF2C2C29, 0xFF525C7C, 0xFF8C8B84, true) },
        { AppTheme::Light,
            buildTheme(false, 0xFF3BAF85, 0xFF3BAF85, 0xFFFAFAFC, 0xFF1A1A2E, kWhite, kWhite, 0xFFFAFAFC,
                0xFFE5534B, 0xFF9CA3AF, 0xFFF0F0F5, 0xFF9CA3AF, 0xFF9CA3AF, false) },
        { AppTheme::HighDark,
            buildTheme(true, 0xFF4CC49B, 0xFF4CC49B, 0xFF2D3251, 0xFFF3F5FB, 0xFFF3F5FB, kBlack, 0xFF2D3655,
                0xFFD0524A, 0xFF525C7C, 0xFF2D3655, 0xFF525C7C, 0xFF525C7C, true) },
        { AppTheme::YellowDark,
            buildTheme(true, 0xFFB93449, 0xFFFA2B51, 0xFF262625, kWhite, kWhite, kBlack, 0xFF2C2C29,
                0xFFD0524A, 0xFF8C8B84, 0xFF2C2C29, 0xFF8C8B84, 0xFF8C8B84, true) },
    };
    return m;
}

ThemeCubit::ThemeCubit()
    : PersistedCubit(ThemeState { kAppThemeData().at(AppTheme::Dark) }, QStringLiteral("ThemeCubit"))
{
    // A stored theme, when there is one, replaces the Dark default set above.
    hydrate();
}

void ThemeCubit::toggleTheme(AppTheme theme)
{
    emit(ThemeState { kAppThemeData().at(theme) });
}

AppTheme ThemeCubit::currentTheme() const
{
    // The state is one of the four map entries, so this scan finds its key; Dark is returned if
    // nothing matches.
    for (const auto &[k, v] : kAppThemeData())
        if (v == state().themeData)
            return k;
    return AppTheme::Dark;
}

std::optional<ThemeState> ThemeCubit::fromJson(const QJsonObject &json) const
{
    const QJsonValue v = json.value(QStringLiteral("themeInt"));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // 2.0 gives HighDark; 2.5, -1, 4, or a non-number such as "2" give nullopt, and the Dark
    // default stays.
    if (d != double(int(d)) || d < 0 || d > 3)
        return std::nullopt;
    return ThemeState { kAppThemeData().at(AppTheme(int(d))) };
}

std::optional<QJsonObject> ThemeCubit::toJson(const ThemeState &state) const
{
    for (const auto &[k, v] : kAppThemeData())
        if (v == state.themeData)
            return QJsonObject { { QStringLiteral("themeInt"), int(k) } };
    // A state that is none of the four palettes is not saved.
    return std::nullopt;
}

ThemeBridge::ThemeBridge(ThemeCubit *cubit, QObject *parent)
    : QObject(parent)
    , cubit_(cubit)
{
    // Every new cubit state, whatever it is, becomes one changed signal for all the properties.
    sub_ = cubit_->listen([this](const ThemeState &) { Q_EMIT changed(); });
}

QColor ThemeBridge::themeSquareColour(int theme, int part)
{
    // Out-of-range arguments give an invalid QColor rather than reading outside kThemeSquares.
    if (theme < 0 || theme > 3 || part < 0 || part > 1)
        return {};
    return QColor::fromRgba(fixed_colours::kThemeSquares[theme][part]);
}

QString ThemeBridge::fontFamily() const
{
    return familyOrSystem(QString::fromLatin1(kTextFamily));
}
QString ThemeBridge::titleFontFamily() const
{
    return familyOrSystem(QString::fromLatin1(kTitleFamily));
}

void ThemeBridge::toggleTheme(int theme)
{
    // Numbers outside 0 to 3 are ignored, so the cubit always holds one of the four palettes.
    if (theme >= 0 && theme <= 3)
        cubit_->toggleTheme(AppTheme(theme));
}

ThemeBridge *ThemeBridge::create(QQmlEngine *, QJSEngine *)
{
    if (auto *bridge = Providers::instance().lookup<ThemeBridge>(QStringLiteral("ThemeCubit")))
        return cppOwnedSingleton(bridge);
    // With no provider, the bridge owns a new cubit of its own, which also restores the stored
    // theme.
    return new ThemeBridge(std::make_unique<ThemeCubit>()); // the engine owns it
}

} // namespace norvind::app
