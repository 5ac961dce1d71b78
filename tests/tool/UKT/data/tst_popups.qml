import QtQuick
import QtTest
import UKT 1.0

// XPopup's close paths and content, XPopupNotify, XTheme's URL helper.
Item {
    id: root
    width: 800
    height: 600

    XPopup {
        id: popup
        xtitle: "Title"
        xinterWidth: 400
        xinterHeight: 100
        Rectangle {
            id: inner
            objectName: "inner"
            anchors.fill: parent
            color: "steelblue"
        }
    }

    XPopupNotify {
        id: notify
        xtimeout: 100
    }

    SignalSpy { id: clicked; target: popup; signalName: "clicked" }

    TestCase {
        name: "Popups"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            clicked.clear()
        }

        function findNamed(item, name) {
            for (var i = 0; i < item.children.length; ++i) {
                var c = item.children[i]
                if (c.objectName === name)
                    return c
                var found = findNamed(c, name)
                if (found)
                    return found
            }
            return null
        }

        function openPopup() {
            popup.open()
            tryCompare(popup, "opened", true)
        }

        function test_content_goes_into_the_loader() {
            compare(inner.parent, popup.xcontentLoader)
            compare(popup.xcontentLoader.width, 400)
            compare(popup.xcontentLoader.height, 100)
        }

        function test_close_button_reports_and_leaves_closing_to_the_owner() {
            openPopup()
            var close = findNamed(popup.contentItem, "xpopup_close")
            verify(close)
            mouseClick(close)
            compare(clicked.count, 1)
            compare(clicked.signalArguments[0][0], false)
            verify(popup.opened)
            grabImage(root).save(screenshotDir + "/tool_ukt_popup.png")
            popup.close()
            tryCompare(popup, "visible", false)
        }

        function test_escape_closes() {
            openPopup()
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            compare(clicked.count, 0)
        }

        function test_close_call_closes() {
            openPopup()
            popup.close()
            tryCompare(popup, "visible", false)
        }

        function test_notify_opens_and_closes_by_itself_data() {
            return [{ tag: "success", type: 0 }, { tag: "failure", type: 3 }]
        }
        function test_notify_opens_and_closes_by_itself(data) {
            notify.xopen(data.type, "message " + data.type)
            tryCompare(notify, "opened", true)
            compare(notify.xtype, data.type)
            compare(findNamed(notify.contentItem.parent, "xnotify_text").text, "message " + data.type)
            tryCompare(notify, "visible", false, 3000)
        }

        function test_theme_url() {
            compare(XTheme.fn_os2url("/tmp/a b"), "file:///tmp/a%20b")
            compare(XTheme.fn_os2url(""), "")
            compare(XTheme.fn_os2url("file:///x"), "file:///x")
            compare(XTheme.fn_url2os("file:///tmp/a%20b"), "/tmp/a b")
            compare(XTheme.form_colors4.length, 4)
            compare(XTheme.tab_colors4.length, 4)
        }
    }
}
