// Views under test in a shown offscreen window (their pop-ups need its overlay): a page or a scene
// made from QML text, items found by object name in the visual tree (list rows and pop-ups have no
// object parent to search), and a click at an item's centre.
#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

namespace norvind::testing {

// The object made from a component, placed in the window at 800 x 600; null (with the errors
// printed) when it could not be made.
inline std::unique_ptr<QObject> showInWindow(QQmlComponent &component, QQuickWindow &window)
{
    std::unique_ptr<QObject> o(component.create());
    if (!o)
        qWarning().noquote() << component.errorString();
    if (auto *item = qobject_cast<QQuickItem *>(o.get())) {
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(800, 600));
    }
    window.resize(800, 600);
    window.show();
    return o;
}

inline std::unique_ptr<QObject> showPage(QQmlEngine &engine, QQuickWindow &window, const QString &url)
{
    QQmlComponent c(&engine, QUrl(url));
    return showInWindow(c, window);
}

inline std::unique_ptr<QObject> showScene(QQmlEngine &engine, QQuickWindow &window, const QByteArray &qml)
{
    QQmlComponent c(&engine);
    c.setData(qml, QUrl(QStringLiteral("qrc:/scene.qml")));
    return showInWindow(c, window);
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

// The first visible item so named in the window, or null.
inline QQuickItem *itemNamed(QQuickWindow &window, const QString &name)
{
    return itemsNamed(window.contentItem(), name).value(0);
}

inline QStringList textsNamed(QQuickItem *root, const QString &name)
{
    QStringList out;
    for (QQuickItem *i : itemsNamed(root, name))
        out << i->property("text").toString();
    return out;
}

inline void clickItem(QQuickWindow &window, QQuickItem *item)
{
    QVERIFY(item);
    QTest::mouseClick(&window, Qt::LeftButton, {},
        item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace norvind::testing
