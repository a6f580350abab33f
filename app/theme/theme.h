// The four colour themes, the state holder of the chosen one (persisted as {"themeInt": 0..3}) and
// the object that shows the current theme to the views.
#pragma once

#include <toolkit/persisted_state.h>

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace norvind::app::app_theme {
Q_NAMESPACE
QML_NAMED_ELEMENT(AppTheme)

// The persisted number of each theme is its value.
enum class AppTheme { Dark = 0, Light = 1, HighDark = 2, YellowDark = 3 };
Q_ENUM_NS(AppTheme)

} // namespace norvind::app::app_theme

namespace norvind::app {

using app_theme::AppTheme;

struct TextStyle {
    int size = 14;
    bool bold = false;
    QColor color;
    bool operator==(const TextStyle &) const = default;
};

// The eight styles of the text theme, all in the text colour and the text family.
struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall, headlineMedium, titleLarge, bodyLarge, bodyMedium,
        bodySmall;
    QString family;
    bool operator==(const TextTheme &) const = default;
};

struct ThemeData {
    bool dark = true;
    QColor primary, secondary, background, text, raisedButtonText, card, dialogBackground, error, surface,
        surfaceContainerHighest, unselectedItem, unselectedIcon;
    bool lightStatusIcons = true; // the system overlay style
    // Base scheme values kept by the theme.
    QColor onPrimary, onSecondary, onError, onSurface, schemeBackground;
    TextTheme textTheme;
    TextStyle buttonText; // raised buttons (raised-button text colour) and text buttons (primary)
    int buttonMinHeight = 56;
    TextStyle appBarTitle; // 16 bold in the text colour
    bool operator==(const ThemeData &) const = default;
};

const std::map<AppTheme, ThemeData> &kAppThemeData();

// The colours the views name that are the same in every theme, in one place; the views read them from
// Theme (red, green, grey …).
namespace fixed_colours {
inline constexpr QRgb kRed = 0xFFF44336; // errors, destructive actions, a liked post
inline constexpr QRgb kRedAccent = 0xFFFF5252; // log-out, account deletion, antonyms
inline constexpr QRgb kGreen = 0xFF4CAF50; // a successful send
inline constexpr QRgb kGrey = 0xFF9E9E9E; // cancel actions, secondary texts
inline constexpr QRgb kDarkGrey = 0xFF757575; // a switched-off notification bell
inline constexpr QRgb kIndexGrey = 0xFF666666; // the index bar's letters
inline constexpr QRgb kTeal = 0xFF4CC49B; // accepting, the pending poems
inline constexpr QRgb kBlue = 0xFF5B9BD5; // the pending cleaning pairs
inline constexpr QRgb kAmber = 0xFFFFC107; // the version tile
inline constexpr QRgb kRussianRed = 0xFFCD5C5C; // the Russian side of a cleaning card
inline constexpr QRgb kChechenGreen = 0xFF5CB85C; // the Chechen side of a cleaning card
// Texts and icons on a coloured fill (buttons, badges, section bars, avatars, switch knobs); translucent,
// the chips and tracks drawn on such a fill.
inline constexpr QRgb kOnAccent = 0xFFFFFFFF;
// Inactive icons, secondary texts, placeholders, borders and dividers; translucent, unchecked and
// pressed fills. A darker grey than kGrey.
inline constexpr QRgb kMuted = 0xFF808080;
inline constexpr QRgb kOnDark = 0xFFFFFFFF; // texts that stay white on a dark theme's page (sign-in terms)
inline constexpr QRgb kShimmer = 0xFFFFFFFF; // loading shimmers' bars and light bands (translucent)
inline constexpr QRgb kShadow = 0xFF000000; // shadows under raised cards (translucent)
// What dims the page behind a modal dialog or sheet: darker in every theme, so the page's light
// texts of a dark theme never turn light on light.
inline constexpr QRgb kDim = 0x99000000;
// The scanner's screen around the picture; translucent, the shades on the picture.
inline constexpr QRgb kCamera = 0xFF000000;
inline constexpr QRgb kOnCamera = 0xFFFFFFFF; // texts, marks and controls over the scanner's picture
inline constexpr QRgb kBetaTag = 0xFFFFA500; // the scanner's "BETA" tag
inline constexpr QRgb kBetaTagFill = 0xFFFF9900; // the fill behind it (translucent)
inline constexpr QRgb kVerses = 0xFFFFA500; // the Quran verses' section bar among search results
inline constexpr QRgb kLiked = 0xFFFF0000; // a liked poem's heart
inline constexpr QRgb kFieldError = 0xFFFF0000; // a form field's message under it
inline constexpr QRgb kReport = 0xFFFF0000; // the report flag (translucent)
inline constexpr QRgb kCheckMark = 0xFF008000; // the mark of an accepted check box
inline constexpr QRgb kSelectedFrame = 0xFFFFFFFF; // the frame of the chosen theme's square
// Each theme's square in the preferences: its two gradient colours, by theme number.
inline constexpr QRgb kThemeSquares[4][2] = {
    { 0xFF1E7169, 0xFF262625 },
    { 0xFF5AD383, 0xFFFFFFFF },
    { 0xFF2D3251, 0xFF4CC49B },
    { 0xFFB93449, 0xFF262625 },
};
} // namespace fixed_colours

struct ThemeState {
    ThemeData themeData;
    bool operator==(const ThemeState &) const = default;
};

class ThemeCubit : public toolkit::PersistedCubit<ThemeState> {
public:
    ThemeCubit();
    void toggleTheme(AppTheme theme);
    // The theme whose data the state holds.
    AppTheme currentTheme() const;

protected:
    std::optional<ThemeState> fromJson(const QJsonObject &json) const override;
    std::optional<QJsonObject> toJson(const ThemeState &state) const override;
};

// The current theme for the views (the singleton Theme); follows a ThemeCubit.
class ThemeBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(norvind::app::app_theme::AppTheme themeIndex READ themeIndex NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor raisedButtonText READ raisedButtonText NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor unselectedItem READ unselectedItem NOTIFY changed)
    Q_PROPERTY(QColor unselectedIcon READ unselectedIcon NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor selectedItem READ primary NOTIFY changed)
    // The medium body text's colour, white when the theme gives it none.
    Q_PROPERTY(QColor bodyText READ bodyText NOTIFY changed)
    Q_PROPERTY(int buttonTextSize READ buttonTextSize NOTIFY changed)
    Q_PROPERTY(int buttonMinHeight READ buttonMinHeight NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString titleFontFamily READ titleFontFamily CONSTANT)
    // The fixed colours (fixed_colours).
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor redAccent READ redAccent CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor grey READ grey CONSTANT)
    Q_PROPERTY(QColor darkGrey READ darkGrey CONSTANT)
    Q_PROPERTY(QColor indexGrey READ indexGrey CONSTANT)
    Q_PROPERTY(QColor teal READ teal CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor russianRed READ russianRed CONSTANT)
    Q_PROPERTY(QColor chechenGreen READ chechenGreen CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor onDark READ onDark CONSTANT)
    Q_PROPERTY(QColor shimmer READ shimmer CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    Q_PROPERTY(QColor dim READ dim CONSTANT)
    Q_PROPERTY(QColor camera READ camera CONSTANT)
    Q_PROPERTY(QColor onCamera READ onCamera CONSTANT)
    Q_PROPERTY(QColor betaTag READ betaTag CONSTANT)
    Q_PROPERTY(QColor betaTagFill READ betaTagFill CONSTANT)
    Q_PROPERTY(QColor verses READ verses CONSTANT)
    Q_PROPERTY(QColor liked READ liked CONSTANT)
    Q_PROPERTY(QColor fieldError READ fieldError CONSTANT)
    Q_PROPERTY(QColor report READ report CONSTANT)
    Q_PROPERTY(QColor checkMark READ checkMark CONSTANT)
    Q_PROPERTY(QColor selectedFrame READ selectedFrame CONSTANT)
public:
    explicit ThemeBridge(ThemeCubit *cubit, QObject *parent = nullptr);
    // Owns its state holder (the app-wide provider's form).
    explicit ThemeBridge(std::unique_ptr<ThemeCubit> owned, QObject *parent = nullptr)
        : ThemeBridge(owned.get(), parent)
    {
        owned_ = std::move(owned);
    }
    // The app-wide provider's bridge; a bridge of its own where no provider is installed.
    static ThemeBridge *create(QQmlEngine *, QJSEngine *);
    ThemeCubit *cubit() const { return cubit_; }

    AppTheme themeIndex() const { return cubit_->currentTheme(); }
    bool dark() const { return d().dark; }
    QColor primary() const { return d().primary; }
    QColor secondary() const { return d().secondary; }
    QColor background() const { return d().background; }
    QColor text() const { return d().text; }
    QColor raisedButtonText() const { return d().raisedButtonText; }
    QColor card() const { return d().card; }
    QColor bodyText() const
    {
        const QColor c = d().textTheme.bodyMedium.color;
        return c.isValid() ? c : QColor(Qt::white);
    }
    QColor dialogBackground() const { return d().dialogBackground; }
    QColor error() const { return d().error; }
    QColor surface() const { return d().surface; }
    QColor surfaceContainerHighest() const { return d().surfaceContainerHighest; }
    QColor unselectedItem() const { return d().unselectedItem; }
    QColor unselectedIcon() const { return d().unselectedIcon; }
    QColor onPrimary() const { return d().onPrimary; }
    int buttonTextSize() const { return d().buttonText.size; }
    int buttonMinHeight() const { return d().buttonMinHeight; }
    // The families, or a system font where one could not be had.
    QString fontFamily() const;
    QString titleFontFamily() const;

    Q_INVOKABLE void toggleTheme(int theme);

    static QColor red() { return QColor::fromRgba(fixed_colours::kRed); }
    static QColor redAccent() { return QColor::fromRgba(fixed_colours::kRedAccent); }
    static QColor green() { return QColor::fromRgba(fixed_colours::kGreen); }
    static QColor grey() { return QColor::fromRgba(fixed_colours::kGrey); }
    static QColor darkGrey() { return QColor::fromRgba(fixed_colours::kDarkGrey); }
    static QColor indexGrey() { return QColor::fromRgba(fixed_colours::kIndexGrey); }
    static QColor teal() { return QColor::fromRgba(fixed_colours::kTeal); }
    static QColor blue() { return QColor::fromRgba(fixed_colours::kBlue); }
    static QColor amber() { return QColor::fromRgba(fixed_colours::kAmber); }
    static QColor russianRed() { return QColor::fromRgba(fixed_colours::kRussianRed); }
    static QColor chechenGreen() { return QColor::fromRgba(fixed_colours::kChechenGreen); }
    static QColor onAccent() { return QColor::fromRgba(fixed_colours::kOnAccent); }
    static QColor muted() { return QColor::fromRgba(fixed_colours::kMuted); }
    static QColor onDark() { return QColor::fromRgba(fixed_colours::kOnDark); }
    static QColor shimmer() { return QColor::fromRgba(fixed_colours::kShimmer); }
    static QColor shadow() { return QColor::fromRgba(fixed_colours::kShadow); }
    static QColor dim() { return QColor::fromRgba(fixed_colours::kDim); }
    static QColor camera() { return QColor::fromRgba(fixed_colours::kCamera); }
    static QColor onCamera() { return QColor::fromRgba(fixed_colours::kOnCamera); }
    static QColor betaTag() { return QColor::fromRgba(fixed_colours::kBetaTag); }
    static QColor betaTagFill() { return QColor::fromRgba(fixed_colours::kBetaTagFill); }
    static QColor verses() { return QColor::fromRgba(fixed_colours::kVerses); }
    static QColor liked() { return QColor::fromRgba(fixed_colours::kLiked); }
    static QColor fieldError() { return QColor::fromRgba(fixed_colours::kFieldError); }
    static QColor report() { return QColor::fromRgba(fixed_colours::kReport); }
    static QColor checkMark() { return QColor::fromRgba(fixed_colours::kCheckMark); }
    static QColor selectedFrame() { return QColor::fromRgba(fixed_colours::kSelectedFrame); }
    // The first or second gradient colour (part 0 or 1) of the square of a theme (0 to 3).
    Q_INVOKABLE static QColor themeSquareColour(int theme, int part);

Q_SIGNALS:
    void changed();

private:
    const ThemeData &d() const { return cubit_->state().themeData; }
    std::unique_ptr<ThemeCubit> owned_;
    ThemeCubit *cubit_;
    toolkit::Subscription sub_;
};

} // namespace norvind::app
