pragma Singleton
import QtQuick

QtObject {
    readonly property color background_color: "#2b2d30"
    readonly property color background_color_base: "#1e1f22"
    readonly property color border_color: "#4e5157"
    readonly property color color_danger: "#e5484d"
    readonly property color text_color: "#dfe1e5"
    readonly property int font_size: 14
    readonly property int font_size_medium: 16
    // Index 0 normal, 1 pressed, 2 hovered, 3 selected.
    readonly property var form_colors4: ["#3c3f41", "#2f3133", "#4b4f52", "#3574f0"]
    readonly property var tab_colors4: ["#2b2d30", "#25272a", "#393b40", "#3574f0"]

    // A local path as a file URL; texts that already are URLs stay as they are.
    function fn_os2url(path) {
        if (path === undefined || path === null || path === "")
            return ""
        var text = String(path)
        if (text.indexOf("://") > 0)
            return text
        text = text.replace(/\\/g, "/")
        if (text.charAt(0) !== "/")
            text = "/" + text
        return "file://" + encodeURI(text)
    }

    // A colour as the word 0xAARRGGBB the colour inputs edit, and back; the
    // word's top byte is the alpha.
    function fn_colorToWord(c) {
        if (!c)
            return 0
        return ((Math.round(c.a * 255) << 24) | (Math.round(c.r * 255) << 16)
                | (Math.round(c.g * 255) << 8) | Math.round(c.b * 255)) >>> 0
    }
    function fn_wordToColor(w) {
        var v = Number(w) >>> 0
        return Qt.rgba(((v >>> 16) & 255) / 255, ((v >>> 8) & 255) / 255, (v & 255) / 255, ((v >>> 24) & 255) / 255)
    }

    // A file URL as a local path.
    function fn_url2os(url) {
        var text = String(url)
        if (text.indexOf("file://") === 0)
            return decodeURIComponent(text.substring(7))
        return text
    }
}
