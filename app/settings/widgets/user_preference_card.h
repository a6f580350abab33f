// The preferences card's state: the interface language (the four names shown and their codes),
// and the three notification switches with the preferences behind them.
#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace norvind::app {

class UserPreferenceCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList langs READ langs CONSTANT)
    Q_PROPERTY(int currentLanguageIndex READ currentLanguageIndex NOTIFY languageChanged)
    Q_PROPERTY(bool dailyExpression READ dailyExpression NOTIFY switchesChanged)
    Q_PROPERTY(bool dailyKic READ dailyKic NOTIFY switchesChanged)
    Q_PROPERTY(bool newPoem READ newPoem NOTIFY switchesChanged)
public:
    // Reads the three notification preferences (absent: on).
    explicit UserPreferenceCardState(QObject *parent = nullptr);

    static QStringList langs();
    static QStringList locales();
    // The name shown for the preference "locale" (absent: "Нохчийн").
    static QString getCurrentLanguage();
    static int currentLanguageIndex() { return int(langs().indexOf(getCurrentLanguage())); }
    // The locale of a name shown; for a name not in the list, the preference's (absent: "no").
    static QString _getLocaleFromLanguage(const QString &name);

    bool dailyExpression() const { return dailyExpression_; }
    bool dailyKic() const { return dailyKic_; }
    bool newPoem() const { return newPoem_; }

    // Stores the chosen language, switches the interface to it, tells the user's settings (when a
    // user is signed in) and moves the daily topics to it, as the stored preferences say.
    Q_INVOKABLE void chooseLanguage(const QString &name);
    // A switch moved: shows the new value, then asks for it; after a refusal or a failure the
    // switch shows the stored value again.
    Q_INVOKABLE void setNotification(int code, bool value);
    QCoro::Task<bool> setNotificationAsync(int code, bool value);

Q_SIGNALS:
    void languageChanged();
    void switchesChanged();

private:
    static QString changeLocale(const QString &name);
    void setFlag(int code, bool value);
    bool dailyExpression_ = false;
    bool dailyKic_ = false;
    bool newPoem_ = false;
};

} // namespace norvind::app
