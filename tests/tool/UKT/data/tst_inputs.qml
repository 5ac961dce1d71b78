import QtQuick
import QtTest
import UKT 1.0

// Input rows: init() shows a value without reporting an edit; a user's edit
// reports xedited once with the new value.
Item {
    id: root
    width: 600
    height: 400

    XInputInt {
        id: intRow
        y: 0
        width: 300
        height: 32
        xname: "int"
        xrule_rangeType: 3
        xrule_rangeMin: 0
        xrule_rangeMax: 255
    }
    XInputFloat { id: floatRow; y: 40; width: 300; height: 32; xformat: 3 }
    XInputString { id: stringRow; y: 80; width: 300; height: 32 }
    XInputBool { id: boolRow; y: 120; width: 300; height: 32 }
    XInputEnum {
        id: enumRow
        y: 160
        width: 300
        height: 32
        xoptions: [{ name: "Disable", value: 0 }, { name: "TCP", value: 1 }, { name: "TCP_RTU", value: 3 }]
    }
    XInputColor { id: colorRow; y: 200; width: 300; height: 32 }
    XInputFloatSlider { id: sliderRow; y: 240; width: 300; height: 32; xmin: 0; xmax: 10; xstep: 0.5; xformat: 1 }

    SignalSpy { id: edited; signalName: "xedited" }

    TestCase {
        name: "InputRows"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
            edited.clear()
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

        function typeInto(box, text) {
            box.forceActiveFocus()
            box.selectAll()
            keySequence(StandardKey.Delete)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
            keyClick(Qt.Key_Return)
        }

        function test_init_does_not_report_an_edit_data() {
            return [
                { tag: "int", row: intRow, value: 17, box: "xinput_box", shown: "17" },
                { tag: "float", row: floatRow, value: 2.5, box: "xinput_box", shown: "2.500" },
                { tag: "string", row: stringRow, value: "abc", box: "xinput_box", shown: "abc" },
                { tag: "color", row: colorRow, value: 0xFF102030, box: "xinput_box", shown: "#FF102030" },
            ]
        }
        function test_init_does_not_report_an_edit(data) {
            edited.target = data.row
            data.row.init(data.value)
            compare(data.row.xvalue, data.value)
            compare(findNamed(data.row, data.box).text, data.shown)
            compare(edited.count, 0)
        }

        function test_init_of_bool_enum_and_slider() {
            for (var row of [boolRow, enumRow, sliderRow]) {
                edited.target = row
                edited.clear()
                row.init(row === boolRow ? true : (row === enumRow ? 3 : 4.5))
                compare(edited.count, 0)
            }
            verify(findNamed(boolRow, "xinput_check").checked)
            compare(findNamed(enumRow, "xinput_combo").currentIndex, 2)
            compare(findNamed(sliderRow, "xinput_slider").value, 4.5)
            enumRow.init(2)  // no entry holds 2
            compare(findNamed(enumRow, "xinput_combo").currentIndex, -1)
        }

        function test_edits_report_once_data() {
            return [
                { tag: "int", row: intRow, text: "42", value: 42 },
                { tag: "float", row: floatRow, text: "1.25", value: 1.25 },
                { tag: "string", row: stringRow, text: "xyz", value: "xyz" },
                { tag: "color", row: colorRow, text: "#80FF0000", value: 0x80FF0000 },
            ]
        }
        function test_edits_report_once(data) {
            data.row.init(data.row === stringRow ? "" : 0)
            edited.target = data.row
            edited.clear()
            typeInto(findNamed(data.row, "xinput_box"), data.text)
            compare(edited.count, 1)
            compare(edited.signalArguments[0][0], data.value)
            compare(data.row.xvalue, data.value)
        }

        function test_int_rule_refuses_out_of_range() {
            intRow.init(5)
            edited.target = intRow
            typeInto(findNamed(intRow, "xinput_box"), "300")
            compare(edited.count, 0)
            compare(intRow.xvalue, 5)
        }

        function test_bool_and_enum_edits() {
            boolRow.init(false)
            edited.target = boolRow
            mouseClick(findNamed(boolRow, "xinput_check"))
            compare(edited.count, 1)
            compare(edited.signalArguments[0][0], true)

            enumRow.init(0)
            edited.target = enumRow
            edited.clear()
            findNamed(enumRow, "xinput_combo").activated(2)
            compare(edited.count, 1)
            compare(edited.signalArguments[0][0], 3)
            compare(enumRow.xvalue, 3)
        }

        function test_screenshot() {
            var image = grabImage(root)
            image.save(screenshotDir + "/tool_ukt_inputs.png")
        }
    }
}
