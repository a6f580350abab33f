// The custom word list, loaded whole at every opening of the dictionary page.
#pragma once

#include "records/dictionary/custom_word.h"

#include <toolkit/bloc.h>

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <variant>

namespace norvind::app {

struct LoadCustomWords {
    bool operator==(const LoadCustomWords &) const = default;
};
using CustomWordEvent = std::variant<LoadCustomWords>;

struct CustomWordInitial {
    bool operator==(const CustomWordInitial &) const = default;
};
struct CustomWordLoaded {
    bool operator==(const CustomWordLoaded &) const = default;
};
struct CustomWordFailure {
    bool operator==(const CustomWordFailure &) const = default;
};
using CustomWordState = std::variant<CustomWordInitial, CustomWordLoaded, CustomWordFailure>;

class CustomWordBloc : public toolkit::Bloc<CustomWordEvent, CustomWordState> {
public:
    CustomWordBloc();
    // The loaded words; kept when a later load fails.
    const QList<std::shared_ptr<CustomWord>> &customWords() const { return customWords_; }

private:
    QCoro::Task<> onLoad();
    QList<std::shared_ptr<CustomWord>> customWords_;
};

// The holder for the views and the page: its load event and the state's kind.
class CustomWordBlocBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The page's holder.")
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
public:
    enum class Status { Initial, Loaded, Failure };
    Q_ENUM(Status)

    explicit CustomWordBlocBridge(std::unique_ptr<CustomWordBloc> bloc, QObject *parent = nullptr);
    CustomWordBloc *bloc() const { return bloc_.get(); }
    Status status() const;
    Q_INVOKABLE void load() { bloc_->add(LoadCustomWords {}); }

Q_SIGNALS:
    void stateChanged();

private:
    std::unique_ptr<CustomWordBloc> bloc_;
    toolkit::Subscription sub_;
};

} // namespace norvind::app
