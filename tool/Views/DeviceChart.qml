import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The live device's temperature chart in a large dialog, with a switch per
// series. The chart belongs to the device; the dialog only places it.
XPopup {
    id: view
    objectName: "DeviceChart"
    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_device: gbl_deviceManager ? gbl_deviceManager.device : null
    property var gbl_deviceChart: gbl_device ? gbl_device.chart : null
    property var gbl_seriesList: gbl_deviceChart ? gbl_deviceChart.seriesList : []
    xtitle: qsTrId("DeviceChart")
    xinterWidth: parent ? parent.width / 2 : 600
    xinterHeight: parent ? parent.height / 2 : 400
    visible: true
    onClicked: (ok) => view.close()

    ListView {
        id: seriesView
        objectName: "chartSeriesList"
        width: view.xinterWidth
        height: 30
        orientation: ListView.Horizontal
        spacing: 4
        model: view.gbl_seriesList
        delegate: Item {
            width: 150
            height: 30
            XCheckBox {
                objectName: "chartSeries_" + modelData.seriesName
                y: 3
                width: 150
                height: 24
                text: modelData.seriesName
                textColor: modelData.seriesColor
                checked: modelData.visible
                onToggled: modelData.visible = checked
            }
        }
    }
    Item {
        id: chartArea
        objectName: "chartArea"
        y: 30
        width: view.xinterWidth
        height: view.xinterHeight - 30
    }

    Component.onCompleted: {
        var chart = gbl_deviceChart
        if (!chart)
            return
        chart.parent = chartArea
        chart.x = 0
        chart.y = 0
        chart.width = Qt.binding(function() { return chartArea.width })
        chart.height = Qt.binding(function() { return chartArea.height })
        chart.forceActiveFocus()
    }
}
