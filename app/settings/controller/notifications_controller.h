// The three notification preferences and the messaging topics they switch: the expression of the
// day ("dailyAlar", "dailyAlarEn", "dailyAlarFr"), the proverb of the day ("dailyKic", ...) and new
// poems ("newPoemAddedNotification").
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace norvind::app {

// The codes the preferences card's switches pass to requestPermission.
enum NotificationType { proverbOfDay = 1, expressionOfDay = 2, newPoem = 4 };

// Makes sure notifications are allowed (asking when they are not), then stores the choice and
// moves the topics of the switch with that code. A refusal or a failure of the messaging service
// shows the error snack bar and changes nothing. True when the change was applied.
QCoro::Task<bool> requestPermission(bool value, int code);

// Store the preference, then move the topics for the interface language (the preference "locale",
// else the running interface's). The topic requests are queued, not waited for.
void setDailyExpression(bool value);
void setDailyKic(bool value);
void setNewPoemSubscription(bool value);
// The first start: the switches of the preferences that are still absent show on, so those topics
// are subscribed (and their preferences stored) once, after the permission step. A refused
// permission stores them off, as the switches then show; without a messaging service nothing is
// stored and the next start tries again. True when preferences were stored.
QCoro::Task<bool> subscribeSwitchesShownOn();
// Move the topics for a language code without writing a preference.
void refreshDailyExpression(bool value, const QString &languageCode);
void refreshDailyKic(bool value, const QString &languageCode);

} // namespace norvind::app
