// The URL router: an ordered route table of path patterns (":name" segments bind parameters), and
// the root navigator's stack of pages built from matches. Views follow the stack through signals.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <optional>

namespace norvind::toolkit {

enum class Transition { Default, SlideFromLeft, SlideUp };

struct Route {
    QString path; // "/dictionary/:processedTextSearch"
    QUrl page; // QML component built for a match
    Transition transition = Transition::Default;
    bool keyed = false; // the page carries the match's page key
    // Extra page properties from the parameters (page property name -> value); default: the parameters.
    std::function<QVariantMap(const QVariantMap &params)> properties;
};

struct RouteMatch {
    QString location;
    int routeIndex = -1; // -1: no route matched
    QVariantMap params;
    QString error; // set when no route matched
    bool ok() const { return routeIndex >= 0; }
};

// Ordered matching of a location against patterns; the first whole match wins.
RouteMatch matchLocation(const QVector<Route> &routes, const QString &location);

// One page on the navigator's stack: a match of the route table, or a page pushed directly.
struct PageEntry {
    int id = 0;
    RouteMatch match;
    QUrl directPage; // set for a page pushed without a route
    QVariantMap directProperties;
};

class Router : public QObject {
    Q_OBJECT
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QString location READ location NOTIFY stackChanged)
public:
    Router(QVector<Route> routes, const QString &initialLocation, QUrl errorPage, QObject *parent = nullptr);

    const QVector<Route> &routes() const { return routes_; }
    const QVector<PageEntry> &stack() const { return stack_; }
    int depth() const { return int(stack_.size()); }
    QString location() const { return stack_.isEmpty() ? QString() : stack_.back().match.location; }

    Q_INVOKABLE void push(const QString &location);
    // Pushes a page that is not in the route table (its component and properties) over the current
    // location; it pops like any page.
    Q_INVOKABLE void pushPage(const QUrl &component, const QVariantMap &properties = {});
    Q_INVOKABLE void replace(const QString &location); // replaces the top page
    Q_INVOKABLE void go(const QString &location); // replaces the whole stack
    Q_INVOKABLE bool canPop() const { return stack_.size() > 1; }
    Q_INVOKABLE bool pop();

    // What a view needs to build an entry: component, properties, transition name, page key.
    Q_INVOKABLE QVariantMap pageDescription(int entryId) const;
    Q_INVOKABLE QVariantList entryIds() const;

Q_SIGNALS:
    void pushed(int entryId);
    void replaced(int entryId); // the top page was replaced
    void reset(int entryId); // the whole stack was replaced by one page
    void popped(int entryId);
    void stackChanged();

private:
    PageEntry makeEntry(const QString &location);
    QVector<Route> routes_;
    QUrl errorPage_;
    QVector<PageEntry> stack_;
    int nextId_ = 1;
};

} // namespace norvind::toolkit
