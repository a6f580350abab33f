// Snack bars and text helpers shared by every screen.
#pragma once

#include <QDateTime>
#include <QString>

namespace norvind::app {

class Utils {
public:
    static void showError(const QString &message);
    static void showSuccess(const QString &message);
    static void showInfo(const QString &message);
    static void showNoInternetConnectionSnackbar();

    // Text content of an HTML text, parsed twice (references are decoded twice).
    static QString parseHtmlString(const QString &html);
    // Every tag and every character reference becomes one space.
    static QString stripHtmlIfNeeded(const QString &text);
    // "l", "I", "|" and "1" become the palochka U+04C0.
    static QString placePalotchkInString(const QString &text);
    // Drops one leading "https://".
    static QString removeHttps(const QString &url);
};

class TimeUtils {
public:
    // "3 d", "5 h", "12 min" or "just now" for the age of a time; now defaults to the local clock.
    static QString formatTimeAgo(const QDateTime &time);
    static QString formatTimeAgo(const QDateTime &time, const QDateTime &now);
};

} // namespace norvind::app
