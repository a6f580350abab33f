// The scanner page's side in C++: owns the page's ScanBloc, tells the page which view its state
// calls for and the texts to show, and turns the page's gestures and window changes into events.
#pragma once

#include "object_scanner/bloc/scan_bloc.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace norvind::app {

// One dictionary candidate as the result cards show it: the word and its translation as plain text,
// the label that found it and its score in percent.
struct ScanEntryRow {
    Q_GADGET
    QML_VALUE_TYPE(scanEntry)
    // A view's number (exact up to 2^53, far above any entry id).
    Q_PROPERTY(double id READ viewId)
    Q_PROPERTY(QString che MEMBER che)
    Q_PROPERTY(QString ru MEMBER ru)
    Q_PROPERTY(QString matchedLabel MEMBER matchedLabel)
    Q_PROPERTY(QString score MEMBER score)
public:
    qint64 id = 0;
    QString che;
    QString ru;
    QString matchedLabel;
    QString score;
    double viewId() const { return double(id); }
    bool operator==(const ScanEntryRow &) const = default;
};

class ScanPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(View view READ view NOTIFY stateChanged)
    Q_PROPERTY(bool showsRefresh READ showsRefresh NOTIFY stateChanged)
    Q_PROPERTY(bool isFlashOn READ isFlashOn NOTIFY stateChanged)
    Q_PROPERTY(int cooldownSeconds READ cooldownSeconds NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool isPermanentlyDenied READ isPermanentlyDenied NOTIFY stateChanged)
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY stateChanged)
    Q_PROPERTY(QStringList labelChips READ labelChips NOTIFY stateChanged)
    Q_PROPERTY(norvind::app::ScanEntryRow bestMatch READ bestMatch NOTIFY stateChanged)
    Q_PROPERTY(QList<norvind::app::ScanEntryRow> alternatives READ alternatives NOTIFY stateChanged)
    Q_PROPERTY(QObject *videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)
public:
    enum class View { Initializing, Camera, Loading, Success, NoMatch, Error, PermissionDenied };
    Q_ENUM(View)

    explicit ScanPageController(QObject *parent = nullptr);
    // Tests pass a holder over fakes.
    explicit ScanPageController(std::unique_ptr<ScanBloc> bloc, QObject *parent = nullptr);
    // Stops the camera at once; the holder then closes (camera released, photos deleted).
    ~ScanPageController() override;

    View view() const;
    bool showsRefresh() const;
    bool isFlashOn() const;
    int cooldownSeconds() const;
    QString message() const;
    bool isPermanentlyDenied() const;
    QUrl imageUrl() const;
    QStringList labelChips() const;
    ScanEntryRow bestMatch() const;
    QList<ScanEntryRow> alternatives() const;
    QObject *videoOutput() const { return videoOutput_; }
    void setVideoOutput(QObject *output);
    ScanBloc *bloc() const { return bloc_.get(); }

    // The framing guide on a view of that size: a centred square of 0.7 × the shorter side.
    Q_INVOKABLE static QRectF guideSquare(qreal width, qreal height);

    Q_INVOKABLE void start();
    Q_INVOKABLE void checkPermission() { bloc_->add(ScanCheckPermission {}); }
    Q_INVOKABLE void capture() { bloc_->add(ScanCapture {}); }
    Q_INVOKABLE void reset() { bloc_->add(ScanReset {}); }
    Q_INVOKABLE void toggleFlash() { bloc_->add(ScanToggleFlash {}); }
    Q_INVOKABLE void selectEntry(qint64 id) { bloc_->add(ScanSelectEntry { id }); }
    // Minimised or hidden releases the camera; shown again asks for it again.
    Q_INVOKABLE void windowVisibilityChanged(QWindow::Visibility visibility);

Q_SIGNALS:
    void stateChanged();
    void videoOutputChanged();

private:
    void onState();
    static ScanEntryRow entryRow(const DictEntry &entry);

    std::unique_ptr<ScanBloc> bloc_;
    toolkit::Subscription sub_;
    QPointer<QObject> videoOutput_;
    bool started_ = false;
    bool windowShown_ = true;
};

} // namespace norvind::app
