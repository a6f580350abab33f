// Shows one context menu at a time above everything else: showing another replaces it.
import QtQuick
import QtQuick.Controls

QtObject {
    id: controller
    property Popup current: null

    function show(menu: Popup) {
        if (current && current !== menu)
            current.close()
        current = menu
        menu.closed.connect(() => {
            // A screen torn down with a menu open closes it while both are going: nothing to do.
            if (!controller)
                return
            if (controller.current === menu)
                controller.current = null
            menu.destroy()
        })
        menu.open()
    }

    function hide() {
        if (current)
            current.close()
    }
}
