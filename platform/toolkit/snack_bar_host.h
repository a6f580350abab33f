// The snack-bar host: holds the one snack bar shown. A new one replaces the shown one at once;
// each stays for its duration. Nothing is shown while no view has mounted the host.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace norvind::toolkit {

class SnackBarHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool mounted READ mounted WRITE setMounted NOTIFY mountedChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(norvind::toolkit::SnackBarHost::Kind kind READ kind NOTIFY currentChanged)
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)
public:
    enum class Kind { Info, Success, Error };
    Q_ENUM(Kind)

    explicit SnackBarHost(QObject *parent = nullptr);

    bool mounted() const { return mounted_; }
    void setMounted(bool m);
    bool visible() const { return visible_; }
    QString message() const { return message_; }
    Kind kind() const { return kind_; }
    int serial() const { return serial_; }
    int remainingMs() const { return timer_.isActive() ? timer_.remainingTime() : 0; }

    // Shows a snack bar of that kind; false when the host is not mounted.
    bool show(const QString &message, Kind kind, int durationMs = 3000);
    Q_INVOKABLE void hideCurrent();

Q_SIGNALS:
    void mountedChanged();
    void currentChanged();

private:
    bool mounted_ = false;
    bool visible_ = false;
    QString message_;
    Kind kind_ = Kind::Info;
    int serial_ = 0;
    QTimer timer_;
};

} // namespace norvind::toolkit
