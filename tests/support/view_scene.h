// Views under test in a shown offscreen window (their pop-ups need its overlay): the texts, assets and
// engine they read, a page or a scene made from QML text, items found by object name in the visual
// tree (list rows and pop-ups have no object parent to search), where a frame changed and whether a
// control lights up on itself under the mouse, and a click at an item's centre.
#pragma once

#include "base/providers.h"
#include "core/asset_bundle.h"
#include "support/interface_texts.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

namespace norvind::testing {

// The English interface texts (the caller keeps them alive) and the source tree's assets, as the
// views read them.
inline std::unique_ptr<toolkit::Localization> viewTextsAndAssets()
{
    auto loc = englishInterfaceTexts();
    app::AssetBundle::instance().setRoot(qEnvironmentVariable("NORVIND_SOURCE_DIR"));
    return loc;
}

// An engine whose singletons hold the application's providers as installed now; a test that sets
// up its own backend makes one after it, so that no view sees the previous test's holders.
inline std::unique_ptr<QQmlEngine> viewEngine()
{
    app::installProviders(app::Providers::instance());
    return std::make_unique<QQmlEngine>();
}

// The object made from a component (with these initial properties), or null with the errors
// printed.
inline std::unique_ptr<QObject> createObject(QQmlComponent &component, const QVariantMap &properties = {})
{
    std::unique_ptr<QObject> o(
        properties.isEmpty() ? component.create() : component.createWithInitialProperties(properties));
    if (!o)
        qWarning().noquote() << component.errorString();
    return o;
}

inline std::unique_ptr<QObject> createScene(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent c(&engine);
    c.setData(qml, QUrl(QStringLiteral("qrc:/scene.qml")));
    return createObject(c);
}

constexpr QSize kSceneSize(800, 600);

// The object made from a component, placed in the window at `size` (800 x 600 unless said; an empty
// size leaves the item's and the window's sizes as they are) and shown; null (with the errors
// printed) when it could not be made.
inline std::unique_ptr<QObject> showInWindow(QQmlComponent &component, QQuickWindow &window,
    QSize size = kSceneSize, const QVariantMap &properties = {})
{
    // The window first: an item that fills its parent takes the window's size when placed.
    if (!size.isEmpty())
        window.resize(size);
    std::unique_ptr<QObject> o = createObject(component, properties);
    if (auto *item = qobject_cast<QQuickItem *>(o.get())) {
        item->setParentItem(window.contentItem());
        if (!size.isEmpty())
            item->setSize(size);
    }
    window.show();
    return o;
}

inline std::unique_ptr<QObject> showPage(QQmlEngine &engine, QQuickWindow &window, const QString &url,
    const QVariantMap &properties = {}, QSize size = kSceneSize)
{
    QQmlComponent c(&engine, QUrl(url));
    return showInWindow(c, window, size, properties);
}

inline std::unique_ptr<QObject> showScene(QQmlEngine &engine, QQuickWindow &window, const QByteArray &qml,
    QSize size = kSceneSize, const QVariantMap &properties = {})
{
    QQmlComponent c(&engine);
    c.setData(qml, QUrl(QStringLiteral("qrc:/scene.qml")));
    return showInWindow(c, window, size, properties);
}

// The page beside the application's Escape shortcut, whose going back the scene counts in `backs`.
inline std::unique_ptr<QObject> showPageBesideEscape(
    QQmlEngine &engine, QQuickWindow &window, const QString &url)
{
    return showScene(engine, window,
        QByteArrayLiteral("import QtQuick\nimport Norvind.Ui\n"
                          "Item { id: scene; property int backs: 0\n"
                          "  EscapeShortcut { onBack: scene.backs += 1 }\n"
                          "  Loader { objectName: \"pageLoader\"; width: 800; height: 600; source: \"")
            + url.toUtf8() + QByteArrayLiteral("\" } }"));
}

inline QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name, bool visibleOnly = true)
{
    QList<QQuickItem *> out;
    if (!root)
        return out;
    if (root->objectName() == name && (!visibleOnly || root->isVisible()))
        out << root;
    for (QQuickItem *child : root->childItems())
        out << itemsNamed(child, name, visibleOnly);
    return out;
}

// The first item so named in the window (visible unless said otherwise), or null.
inline QQuickItem *itemNamed(QQuickWindow &window, const QString &name, bool visibleOnly = true)
{
    return itemsNamed(window.contentItem(), name, visibleOnly).value(0);
}

inline QStringList textsNamed(QQuickItem *root, const QString &name)
{
    QStringList out;
    for (QQuickItem *i : itemsNamed(root, name))
        out << i->property("text").toString();
    return out;
}

// An object of the shown views (pop-ups and sheets are their objects) or else of the window's
// overlay (what the pop-ups load), or null.
template <typename T = QObject> T *objectNamed(QQuickWindow &window, const QString &name)
{
    for (QQuickItem *view : window.contentItem()->childItems())
        if (T *found = view->findChild<T *>(name))
            return found;
    return window.findChild<T *>(name);
}

// The first descendant with the object name, through object children, then visual children.
inline QObject *findNamed(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject *c : root->children())
        if (QObject *f = findNamed(c, name))
            return f;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *c : item->childItems())
            if (QObject *f = findNamed(c, name))
                return f;
    return nullptr;
}

// A text a user might write to change how every reader's view looks and make it fetch an address.
inline const QString kUserMarkup = QStringLiteral("<b>x</b> <img src=x>");

// How the text items under `root` show a user's text that holds `written` (markup): `shown` counts the
// visible ones, `rendered` names every one (visible or not) that would read it as markup instead of
// showing it as written. Text, Label and TextEdit read markup unless their format is plain text.
struct WrittenText {
    int shown = 0;
    QStringList rendered;
};

inline WrittenText writtenText(QQuickItem *root, const QString &written = kUserMarkup)
{
    WrittenText out;
    if (!root)
        return out;
    if (root->property("text").toString().contains(written)) {
        if (root->isVisible())
            ++out.shown;
        const QVariant format = root->property("textFormat");
        // 0 is PlainText for both Text and TextEdit; TextInput has no format and never reads markup.
        if (format.isValid() && format.toInt() != 0)
            out.rendered << QStringLiteral("%1 \"%2\"")
                                .arg(
                                    QString::fromLatin1(root->metaObject()->className()), root->objectName());
    }
    for (QQuickItem *child : root->childItems()) {
        const WrittenText inner = writtenText(child, written);
        out.shown += inner.shown;
        out.rendered << inner.rendered;
    }
    return out;
}

// Every user text holding the markup under `root` is shown as written, and at least `atLeast` of them
// are visible.
inline void verifyShownAsWritten(QQuickItem *root, int atLeast)
{
    const WrittenText seen = writtenText(root);
    QVERIFY2(seen.rendered.isEmpty(), qPrintable(seen.rendered.join(QStringLiteral(", "))));
    QVERIFY2(seen.shown >= atLeast, qPrintable(QStringLiteral("%1 shown").arg(seen.shown)));
}

// The smallest rectangle holding every pixel that differs between two frames of a window; empty
// when none does.
inline QRect changedArea(const QImage &before, const QImage &after)
{
    QRect changed;
    const QRect both = before.rect().intersected(after.rect());
    for (int y = both.top(); y <= both.bottom(); ++y)
        for (int x = both.left(); x <= both.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

// What the window shows in `area` once two frames of it taken a tenth of a second apart are the same
// (what was moving there has settled) and differ from `before`; a null image when it did not settle
// so within the time a QTRY waits.
inline QImage settledChange(QQuickWindow &window, const QRect &area, const QImage &before)
{
    QImage last = window.grabWindow().copy(area);
    QElapsedTimer since;
    since.start();
    const bool settled = QTest::qWaitFor([&] {
        if (since.elapsed() < 100)
            return false;
        since.restart();
        const QImage now = window.grabWindow().copy(area);
        const bool same = now == last;
        last = now;
        return same && now != before;
    });
    return settled ? last : QImage();
}

// Hovered by the mouse, then pressed (and released), the control lights up on itself: the window
// changes over at least half of the control's width, and nowhere else from the window's top to a
// control's height below it (the style's highlight was drawn from the window's corner, or spread
// over what lies around the control; what moves by itself further down, a loading sign, is left out).
inline void verifyLitOnItself(QQuickWindow &window, QQuickItem *control)
{
    QVERIFY(control);
    // The offscreen platform says pointers show no hover effects; the desktop's say they do.
    control->setProperty("hoverEnabled", true);
    const auto ownRect = [&] {
        return control->mapRectToScene(QRectF(0, 0, control->width(), control->height()))
            .toAlignedRect()
            .adjusted(-1, -1, 1, 1);
    };
    const QRect watched(0, 0, window.width(), ownRect().bottom() + ownRect().height());
    // From a still window: what was still moving into place would count as lit.
    const QImage before = settledChange(window, watched, QImage());
    QVERIFY2(!before.isNull(), "the window does not settle");
    const QRect own = ownRect();
    const QPoint centre = own.center();
    for (const bool press : { false, true }) {
        if (press)
            QTest::mousePress(&window, Qt::LeftButton, {}, centre);
        else
            QTest::mouseMove(&window, centre);
        const QImage lit = settledChange(window, watched, before);
        QVERIFY2(!lit.isNull(), press ? "no change on press" : "no change on hover");
        const QRect changed = changedArea(before, lit).translated(watched.topLeft());
        QVERIFY2(own.contains(changed) && changed.width() * 2 >= own.width(),
            qPrintable(QStringLiteral("%1: lit %2,%3 %4x%5, the control %6,%7 %8x%9")
                           .arg(press ? QStringLiteral("pressed") : QStringLiteral("hovered"))
                           .arg(changed.x())
                           .arg(changed.y())
                           .arg(changed.width())
                           .arg(changed.height())
                           .arg(own.x())
                           .arg(own.y())
                           .arg(own.width())
                           .arg(own.height())));
    }
    QTest::mouseRelease(&window, Qt::LeftButton, {}, centre);
}

inline void clickItem(QQuickWindow &window, QQuickItem *item)
{
    QVERIFY(item);
    QTest::mouseClick(&window, Qt::LeftButton, {},
        item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace norvind::testing
