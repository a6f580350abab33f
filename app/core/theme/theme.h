// The four colour themes, the state holder of the chosen one (persisted as {"themeInt": 0..3}) and
// the object that shows the current theme to the views.
#pragma once

#include <toolkit/persisted_state.h>

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace norvind::app {

enum class AppTheme { Dark = 0, Light = 1, HighDark = 2, YellowDark = 3 };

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
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY changed)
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
    Q_PROPERTY(QVariantMap textTheme READ textTheme NOTIFY changed)
    // The medium body text's colour, white when the theme gives it none.
    Q_PROPERTY(QColor bodyText READ bodyText NOTIFY changed)
    Q_PROPERTY(int buttonTextSize READ buttonTextSize NOTIFY changed)
    Q_PROPERTY(int buttonMinHeight READ buttonMinHeight NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString titleFontFamily READ titleFontFamily CONSTANT)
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

    int themeIndex() const { return int(cubit_->currentTheme()); }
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
    // Role name -> {size, bold, color, family}.
    QVariantMap textTheme() const;
    int buttonTextSize() const { return d().buttonText.size; }
    int buttonMinHeight() const { return d().buttonMinHeight; }
    // The families, or a system font where one could not be had.
    QString fontFamily() const;
    QString titleFontFamily() const;

    Q_INVOKABLE void toggleTheme(int theme);

Q_SIGNALS:
    void changed();

private:
    const ThemeData &d() const { return cubit_->state().themeData; }
    std::unique_ptr<ThemeCubit> owned_;
    ThemeCubit *cubit_;
    toolkit::Subscription sub_;
};

} // namespace norvind::app
