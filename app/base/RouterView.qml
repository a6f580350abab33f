// Shows the router's page stack, with each route's transition.
import QtQuick
import QtQuick.Controls.Material

StackView {
    id: view
    property var router

    function build(entryId) {
        const d = router.pageDescription(entryId)
        const comp = Qt.createComponent(d.component)
        if (comp.status === Component.Error) {
            console.warn(comp.errorString())
            return null
        }
        const props = d.properties || {}
        props.routeTransition = d.transition
        return { item: comp, properties: props }
    }

    function pushEntry(entryId, operation) {
        const p = build(entryId)
        if (p)
            view.push(p.item, p.properties, operation)
    }

    Component.onCompleted: {
        const ids = router.entryIds()
        for (let i = 0; i < ids.length; ++i)
            pushEntry(ids[i], StackView.Immediate)
    }

    Connections {
        target: view.router
        function onPushed(entryId) { view.pushEntry(entryId, StackView.PushTransition) }
        function onReplaced(entryId) {
            const p = view.build(entryId)
            if (p)
                view.replace(view.currentItem, p.item, p.properties, StackView.ReplaceTransition)
        }
        function onReset(entryId) {
            const p = view.build(entryId)
            if (p)
                view.replace(null, p.item, p.properties, StackView.ReplaceTransition)
        }
        function onPopped(entryId) { view.pop() }
    }

    // A slide from the left (or up from the bottom) for the pages that ask for it; 300 ms, linear.
    readonly property string topTransition: transitionOf(currentItem)
    // The pages are made from the route table at run time; each declares routeTransition.
    function transitionOf(page) {
        return page && page.routeTransition !== undefined ? page.routeTransition : "default"
    }
    pushEnter: Transition {
        NumberAnimation {
            property: view.topTransition === "slideUp" ? "y" : "x"
            from: view.topTransition === "slideUp" ? view.height
                  : view.topTransition === "slideFromLeft" ? -view.width : view.width * 0.2
            to: 0; duration: 300; easing.type: Easing.Linear
        }
        NumberAnimation { property: "opacity"; from: view.topTransition === "default" ? 0 : 1; to: 1; duration: 300 }
    }
    pushExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 1; duration: 300 } }
    popEnter: Transition { NumberAnimation { property: "opacity"; from: 1; to: 1; duration: 300 } }
    popExit: Transition {
        NumberAnimation {
            property: view.topTransition === "slideUp" ? "y" : "x"
            from: 0
            to: view.topTransition === "slideUp" ? view.height
                : view.topTransition === "slideFromLeft" ? -view.width : view.width * 0.2
            duration: 300; easing.type: Easing.Linear
        }
    }
}
