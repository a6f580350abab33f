// Views under test in a shown offscreen window (their pop-ups need its overlay): the texts, assets and
// engine they read, a page or a scene made from QML text, items found by object name in the visual
// tree (list rows and pop-ups have no object parent to search), and a click at an item's centre.
#pragma once

#include "base/providers.h"
#include "core/asset_bundle.h"
#include "support/interface_texts.h"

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

inline void clickItem(QQuickWindow &window, QQuickItem *item)
{
    QVERIFY(item);
    QTest::mouseClick(&window, Qt::LeftButton, {},
        item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace norvind::testing
