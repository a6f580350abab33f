/*
 * Matches locations against an ordered route table and keeps the navigator's stack of page entries
 * built from those matches. Each change (push, pushPage, replace, go, pop) alters the stack, emits
 * its own signal with the entry id and then stackChanged; views then call pageDescription() for
 * that id to get the component, properties and transition. Entry ids come from a counter that only
 * grows, so an id never names two entries.
 */
#include "toolkit/router.h"

#include <QStringList>

namespace norvind::toolkit {

namespace {

QStringList segments(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString transitionName(Transition t)
{
    switch (t) {
    case Transition::SlideFromLeft:
        return QStringLiteral("slideFromLeft");
    case Transition::SlideUp:
        return QStringLiteral("slideUp");
    case Transition::Default:
        break;
    }
    return QStringLiteral("default");
}

} // namespace

RouteMatch matchLocation(const QVector<Route> &routes, const QString &location)
{
    RouteMatch m;
    m.location = location;
    // Only the path takes part in matching; the query and fragment are ignored.
    const QUrl url(location);
    // Segments are split while still encoded (an encoded "/" stays inside its segment), then
    // decoded once.
    const QString encoded = url.path(QUrl::FullyEncoded);
    // An empty path is treated as "/", which has no segments and so matches a route whose pattern
    // also has none.
    const QString path = encoded.isEmpty() ? QStringLiteral("/") : encoded;
    const QStringList loc = segments(path);
    for (int i = 0; i < routes.size(); ++i) {
        const QStringList pat = segments(routes[i].path);
        // Segment counts must agree, so "/a/:x" never matches "/a" or "/a/b/c".
        if (pat.size() != loc.size())
            continue;
        QVariantMap params;
        bool ok = true;
        for (int s = 0; s < pat.size() && ok; ++s) {
            if (pat[s].startsWith(QLatin1Char(':'))) {
                // Example: pattern "/dictionary/:processedTextSearch" and location
                // "/dictionary/caf%C3%A9" give processedTextSearch = "café"; literal segments are
                // compared in their encoded form.
                params.insert(pat[s].mid(1), QUrl::fromPercentEncoding(loc[s].toUtf8()));
            } else {
                ok = pat[s] == loc[s];
            }
        }
        if (ok) {
            m.routeIndex = i;
            m.params = params;
            return m;
        }
    }
    // No route matched: routeIndex stays -1 and error holds the location, which pageDescription()
    // passes to the error page as errorText.
    m.error = location;
    return m;
}

Router::Router(QVector<Route> routes, const QString &initialLocation, QUrl errorPage, QObject *parent)
    : QObject(parent)
    , routes_(std::move(routes))
    , errorPage_(std::move(errorPage))
{
    // The stack starts with one entry, and pop() refuses to remove the last one.
    stack_.push_back(makeEntry(initialLocation));
}

PageEntry Router::makeEntry(const QString &location)
{
    PageEntry entry;
    entry.id = nextId_++;
    entry.match = matchLocation(routes_, location);
    return entry;
}

void Router::push(const QString &location)
{
    stack_.push_back(makeEntry(location));
    Q_EMIT pushed(stack_.back().id);
    Q_EMIT stackChanged();
}

void Router::pushPage(const QUrl &component, const QVariantMap &properties)
{
    // Carries the current location's match so the location property stays unchanged;
    // pageDescription() uses the direct page instead of that match.
    PageEntry entry = makeEntry(location());
    entry.directPage = component;
    entry.directProperties = properties;
    stack_.push_back(std::move(entry));
    Q_EMIT pushed(stack_.back().id);
    Q_EMIT stackChanged();
}

void Router::replace(const QString &location)
{
    if (stack_.isEmpty()) {
        go(location);
        return;
    }
    stack_.back() = makeEntry(location);
    Q_EMIT replaced(stack_.back().id);
    Q_EMIT stackChanged();
}

void Router::go(const QString &location)
{
    stack_.clear();
    stack_.push_back(makeEntry(location));
    Q_EMIT reset(stack_.back().id);
    Q_EMIT stackChanged();
}

bool Router::pop()
{
    if (!canPop())
        return false;
    const int id = stack_.back().id;
    stack_.pop_back();
    Q_EMIT popped(id);
    Q_EMIT stackChanged();
    return true;
}

QVariantMap Router::pageDescription(int entryId) const
{
    // Linear search; an id not on the stack gives an empty map.
    for (const PageEntry &e : stack_) {
        if (e.id != entryId)
            continue;
        QVariantMap d;
        d.insert(QStringLiteral("id"), e.id);
        d.insert(QStringLiteral("location"), e.match.location);
        // A direct page wins over the match, then a failed match gives the error page, and only
        // then the route's own page.
        if (!e.directPage.isEmpty()) {
            d.insert(QStringLiteral("component"), e.directPage);
            d.insert(QStringLiteral("properties"), e.directProperties);
            d.insert(QStringLiteral("transition"), transitionName(Transition::Default));
            return d;
        }
        if (!e.match.ok()) {
            d.insert(QStringLiteral("component"), errorPage_);
            d.insert(
                QStringLiteral("properties"), QVariantMap { { QStringLiteral("errorText"), e.match.error } });
            d.insert(QStringLiteral("transition"), transitionName(Transition::Default));
            return d;
        }
        const Route &r = routes_[e.match.routeIndex];
        d.insert(QStringLiteral("component"), r.page);
        d.insert(QStringLiteral("properties"), r.properties ? r.properties(e.match.params) : e.match.params);
        d.insert(QStringLiteral("transition"), transitionName(r.transition));
        // Example: location "/dictionary/x" on entry 7 gives pageKey "/dictionary/x#7", so the
        // same location pushed twice still gets distinct keys.
        if (r.keyed)
            d.insert(QStringLiteral("pageKey"), QStringLiteral("%1#%2").arg(e.match.location).arg(e.id));
        return d;
    }
    return {};
}

QVariantList Router::entryIds() const
{
    QVariantList ids;
    for (const PageEntry &e : stack_)
        ids << e.id;
    return ids;
}

} // namespace norvind::toolkit
