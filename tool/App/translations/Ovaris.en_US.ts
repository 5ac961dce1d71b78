<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="Add">
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message id="Advance">
        <source>Advance</source>
        <translation>Advanced</translation>
    </message>
    <message id="AFRebound">
        <source>AFRebound</source>
        <translation>AF rebound</translation>
    </message>
    <message id="Alarm">
        <source>Alarm</source>
        <translation>Alarm</translation>
    </message>
    <message id="Apply">
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message id="ApplyAndClose">
        <source>ApplyAndClose</source>
        <translation>Apply and close</translation>
    </message>
    <message id="AtmFix">
        <source>AtmFix</source>
        <translation>Atmospheric correction</translation>
    </message>
    <message id="AtmosphericTemperature">
        <source>AtmosphericTemperature</source>
        <translation>Air temperature</translation>
    </message>
    <message id="Avg">
        <source>Avg</source>
        <translation>Avg</translation>
    </message>
    <message id="Blackbody">
        <source>Blackbody</source>
        <translation>Blackbody</translation>
    </message>
    <message id="Buzz">
        <source>Buzz</source>
        <translation>Buzzer</translation>
    </message>
    <message id="Calc">
        <source>Calc</source>
        <translation>Calc</translation>
    </message>
    <message id="CalcTrans_bbTemp1">
        <source>CalcTrans_bbTemp1</source>
        <translation>True blackbody temp.</translation>
    </message>
    <message id="CalcTrans_bbTemp2">
        <source>CalcTrans_bbTemp2</source>
        <translation>Measured blackbody temp.</translation>
    </message>
    <message id="CalcTrans_envTemp">
        <source>CalcTrans_envTemp</source>
        <translation>Ambient temperature</translation>
    </message>
    <message id="CalcTrans_note">
        <source>CalcTrans_note</source>
        <translation>Set emissivity and transmittance to 1, measure the blackbody through the window, then press Calc to get the window's transmittance</translation>
    </message>
    <message id="CameraBasicInfo">
        <source>CameraBasicInfo</source>
        <translation>Basic</translation>
    </message>
    <message id="CameraNetworkInfo">
        <source>CameraNetworkInfo</source>
        <translation>Network</translation>
    </message>
    <message id="CameraOSDInfo">
        <source>CameraOSDInfo</source>
        <translation>OSD</translation>
    </message>
    <message id="CameraPluginInfo">
        <source>CameraPluginInfo</source>
        <translation>Plug-ins</translation>
    </message>
    <message id="CameraTimeInfo">
        <source>CameraTimeInfo</source>
        <translation>Time</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="ChartFifoSize">
        <source>ChartFifoSize</source>
        <translation>Chart length (samples)</translation>
    </message>
    <message id="ChartUpdateInterval">
        <source>ChartUpdateInterval</source>
        <translation>Chart period (s)</translation>
    </message>
    <message id="Close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="Color">
        <source>Color</source>
        <translation>Colour</translation>
    </message>
    <message id="ColorTempType_ExMid">
        <source>ColorTempType_ExMid</source>
        <translation>Outside range</translation>
    </message>
    <message id="ColorTempType_High">
        <source>ColorTempType_High</source>
        <translation>Above</translation>
    </message>
    <message id="ColorTempType_Low">
        <source>ColorTempType_Low</source>
        <translation>Below</translation>
    </message>
    <message id="ColorTempType_Mid">
        <source>ColorTempType_Mid</source>
        <translation>Inside range</translation>
    </message>
    <message id="ColorTempType_None">
        <source>ColorTempType_None</source>
        <translation>Off</translation>
    </message>
    <message id="Config">
        <source>Config</source>
        <translation>Maintenance</translation>
    </message>
    <message id="ConfigNotRead">
        <source>ConfigNotRead</source>
        <translation>Settings not read yet; cannot apply</translation>
    </message>
    <message id="Cust2_config1">
        <source>Cust2_config1</source>
        <translation>Range 1</translation>
    </message>
    <message id="Cust2_config2">
        <source>Cust2_config2</source>
        <translation>Range 2</translation>
    </message>
    <message id="Cust2_itemCount">
        <source>Cust2_itemCount</source>
        <translation>Point count</translation>
    </message>
    <message id="Cust2_note">
        <source>Cust2_note</source>
        <translation>Note</translation>
    </message>
    <message id="Cust2_timestamp">
        <source>Cust2_timestamp</source>
        <translation>Time stamp</translation>
    </message>
    <message id="DataHeight">
        <source>DataHeight</source>
        <translation>Height</translation>
    </message>
    <message id="DataRatio">
        <source>DataRatio</source>
        <translation>Data rate divider</translation>
    </message>
    <message id="DataTransform">
        <source>DataTransform</source>
        <translation>Image orientation</translation>
    </message>
    <message id="DataWHF">
        <source>DataWHF</source>
        <translation>Width × height × fps</translation>
    </message>
    <message id="DataWidth">
        <source>DataWidth</source>
        <translation>Width</translation>
    </message>
    <message id="Delete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="DenoiseInfo">
        <source>DenoiseInfo</source>
        <translation>Denoising</translation>
    </message>
    <message id="DenoiseInfo_gf_radius">
        <source>DenoiseInfo_gf_radius</source>
        <translation>Filter radius</translation>
    </message>
    <message id="DenoiseInfo_gf_regular">
        <source>DenoiseInfo_gf_regular</source>
        <translation>Regularisation</translation>
    </message>
    <message id="DenoiseInfo_type">
        <source>DenoiseInfo_type</source>
        <translation>Denoising type</translation>
    </message>
    <message id="DesmearLevel">
        <source>DesmearLevel</source>
        <translation>Desmear level</translation>
    </message>
    <message id="DestripInfo">
        <source>DestripInfo</source>
        <translation>Destriping</translation>
    </message>
    <message id="DestripInfo_s0_radius">
        <source>DestripInfo_s0_radius</source>
        <translation>Stage 1 radius</translation>
    </message>
    <message id="DestripInfo_s0_regular">
        <source>DestripInfo_s0_regular</source>
        <translation>Stage 1 regularisation</translation>
    </message>
    <message id="DestripInfo_s1_radius">
        <source>DestripInfo_s1_radius</source>
        <translation>Stage 2 radius</translation>
    </message>
    <message id="DestripInfo_s1_regular">
        <source>DestripInfo_s1_regular</source>
        <translation>Stage 2 regularisation</translation>
    </message>
    <message id="DestripInfo_sub_t">
        <source>DestripInfo_sub_t</source>
        <translation>Temporal subsampling</translation>
    </message>
    <message id="DestripInfo_sub_y">
        <source>DestripInfo_sub_y</source>
        <translation>Vertical subsampling</translation>
    </message>
    <message id="DestripInfo_type">
        <source>DestripInfo_type</source>
        <translation>Destriping type</translation>
    </message>
    <message id="DeviceCali">
        <source>DeviceCali</source>
        <translation>Calibration</translation>
    </message>
    <message id="DeviceChart">
        <source>DeviceChart</source>
        <translation>Temperature chart</translation>
    </message>
    <message id="DeviceCom">
        <source>DeviceCom</source>
        <translation>Bad pixels</translation>
    </message>
    <message id="DeviceConfig">
        <source>DeviceConfig</source>
        <translation>Configure</translation>
    </message>
    <message id="DeviceCust">
        <source>DeviceCust</source>
        <translation>Custom points</translation>
    </message>
    <message id="DeviceFixDist">
        <source>DeviceFixDist</source>
        <translation>Distance table</translation>
    </message>
    <message id="DeviceId">
        <source>DeviceId</source>
        <translation>Camera ID</translation>
    </message>
    <message id="DeviceIp">
        <source>DeviceIp</source>
        <translation>IP address</translation>
    </message>
    <message id="DeviceList">
        <source>DeviceList</source>
        <translation>Cameras</translation>
    </message>
    <message id="DeviceName">
        <source>DeviceName</source>
        <translation>Camera name</translation>
    </message>
    <message id="DevicePort">
        <source>DevicePort</source>
        <translation>Camera port</translation>
    </message>
    <message id="DevicePortRtp">
        <source>DevicePortRtp</source>
        <translation>RTP port</translation>
    </message>
    <message id="DeviceType">
        <source>DeviceType</source>
        <translation>Camera type</translation>
    </message>
    <message id="DeviceUtil">
        <source>DeviceUtil</source>
        <translation>Service utility</translation>
    </message>
    <message id="DeviceWeiJu">
        <source>DeviceWeiJu</source>
        <translation>Two-lens table</translation>
    </message>
    <message id="DisplayFlags">
        <source>DisplayFlags</source>
        <translation>Display flags</translation>
    </message>
    <message id="DisplayFpsMax">
        <source>DisplayFpsMax</source>
        <translation>Display frame rate cap</translation>
    </message>
    <message id="Dns">
        <source>Dns</source>
        <translation>DNS</translation>
    </message>
    <message id="Dns2">
        <source>Dns2</source>
        <translation>DNS 2</translation>
    </message>
    <message id="Download">
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message id="en_US">
        <source>en_US</source>
        <translation>English</translation>
    </message>
    <message id="Enable">
        <source>Enable</source>
        <translation>Enable</translation>
    </message>
    <message id="ConnectionLost">
        <source>ConnectionLost</source>
        <translation>Connection lost</translation>
    </message>
    <message id="FFC">
        <source>FFC</source>
        <translation>Flat-field correction</translation>
    </message>
    <message id="FFCInfo">
        <source>FFCInfo</source>
        <translation>FFC</translation>
    </message>
    <message id="FilterMedian">
        <source>FilterMedian</source>
        <translation>Median filter</translation>
    </message>
    <message id="Firmware">
        <source>Firmware</source>
        <translation>Firmware and files</translation>
    </message>
    <message id="FixDist_bbCount">
        <source>FixDist_bbCount</source>
        <translation>Blackbody points</translation>
    </message>
    <message id="FixDist_dist0">
        <source>FixDist_dist0</source>
        <translation>Distance 0 (m)</translation>
    </message>
    <message id="FixDist_dist1">
        <source>FixDist_dist1</source>
        <translation>Distance 1 (m)</translation>
    </message>
    <message id="FixDist_dist2">
        <source>FixDist_dist2</source>
        <translation>Distance 2 (m)</translation>
    </message>
    <message id="FixDist_dist3">
        <source>FixDist_dist3</source>
        <translation>Distance 3 (m)</translation>
    </message>
    <message id="FixDist_dist4">
        <source>FixDist_dist4</source>
        <translation>Distance 4 (m)</translation>
    </message>
    <message id="FixDist_distCount">
        <source>FixDist_distCount</source>
        <translation>Distances</translation>
    </message>
    <message id="FixEmi">
        <source>FixEmi</source>
        <translation>Emissivity</translation>
    </message>
    <message id="FixEnable">
        <source>FixEnable</source>
        <translation>Correction on</translation>
    </message>
    <message id="FixInfo">
        <source>FixInfo</source>
        <translation>Measurement correction</translation>
    </message>
    <message id="FixReflectTemp">
        <source>FixReflectTemp</source>
        <translation>Reflected temp.</translation>
    </message>
    <message id="FPAId">
        <source>FPAId</source>
        <translation>Detector ID</translation>
    </message>
    <message id="FPAShutter">
        <source>FPAShutter</source>
        <translation>Detector shutter</translation>
    </message>
    <message id="FPS">
        <source>FPS</source>
        <translation>FPS</translation>
    </message>
    <message id="Fps">
        <source>Fps</source>
        <translation>Frame rate</translation>
    </message>
    <message id="FramesAccumlatedWhenClosed">
        <source>FramesAccumlatedWhenClosed</source>
        <translation>Frames accumulated when closed</translation>
    </message>
    <message id="FramesSkippedAfterClose">
        <source>FramesSkippedAfterClose</source>
        <translation>Frames skipped after closing</translation>
    </message>
    <message id="FramesSkippedAfterOpen">
        <source>FramesSkippedAfterOpen</source>
        <translation>Frames skipped after opening</translation>
    </message>
    <message id="Gateway">
        <source>Gateway</source>
        <translation>Gateway</translation>
    </message>
    <message id="GB28181Info">
        <source>GB28181Info</source>
        <translation>GB28181</translation>
    </message>
    <message id="Get">
        <source>Get</source>
        <translation>Read</translation>
    </message>
    <message id="GetTime">
        <source>GetTime</source>
        <translation>Read time</translation>
    </message>
    <message id="GlobalEmissivity">
        <source>GlobalEmissivity</source>
        <translation>Global emissivity</translation>
    </message>
    <message id="GlobalFix">
        <source>GlobalFix</source>
        <translation>Global correction</translation>
    </message>
    <message id="GPI">
        <source>GPI</source>
        <translation>GPI</translation>
    </message>
    <message id="Gpio">
        <source>Gpio</source>
        <translation>GPIO outputs</translation>
    </message>
    <message id="GpioInfo">
        <source>GpioInfo</source>
        <translation>GPIO</translation>
    </message>
    <message id="H264">
        <source>H264</source>
        <translation>H.264 video</translation>
    </message>
    <message id="H264_Bitrate">
        <source>H264_Bitrate</source>
        <translation>Bit rate</translation>
    </message>
    <message id="H264_GopSize">
        <source>H264_GopSize</source>
        <translation>GOP size</translation>
    </message>
    <message id="HardwareId">
        <source>HardwareId</source>
        <translation>Hardware ID</translation>
    </message>
    <message id="Height">
        <source>Height</source>
        <translation>Height</translation>
    </message>
    <message id="ImageConfig">
        <source>ImageConfig</source>
        <translation>Image</translation>
    </message>
    <message id="InfraredWindowTempOffset">
        <source>InfraredWindowTempOffset</source>
        <translation>Window temp. offset</translation>
    </message>
    <message id="InfraredWindowTrans">
        <source>InfraredWindowTrans</source>
        <translation>Window transmittance</translation>
    </message>
    <message id="Input">
        <source>Input</source>
        <translation>Input</translation>
    </message>
    <message id="Interface">
        <source>Interface</source>
        <translation>Interfaces</translation>
    </message>
    <message id="InvalidFile">
        <source>InvalidFile</source>
        <translation>Wrong file type</translation>
    </message>
    <message id="InvalidIp">
        <source>InvalidIp</source>
        <translation>Invalid IP address</translation>
    </message>
    <message id="InvalidValue">
        <source>InvalidValue</source>
        <translation>Invalid value</translation>
    </message>
    <message id="IRDenoiseType_GF">
        <source>IRDenoiseType_GF</source>
        <translation>Guided filter</translation>
    </message>
    <message id="IRDenoiseType_GFSub2">
        <source>IRDenoiseType_GFSub2</source>
        <translation>Guided filter, 1/2</translation>
    </message>
    <message id="IRDenoiseType_GFSub4">
        <source>IRDenoiseType_GFSub4</source>
        <translation>Guided filter, 1/4</translation>
    </message>
    <message id="IRDenoiseType_None">
        <source>IRDenoiseType_None</source>
        <translation>Off</translation>
    </message>
    <message id="IRDestripType_ColV1">
        <source>IRDestripType_ColV1</source>
        <translation>Column</translation>
    </message>
    <message id="IRDestripType_ColV1opt">
        <source>IRDestripType_ColV1opt</source>
        <translation>Column, optimised</translation>
    </message>
    <message id="IRDestripType_None">
        <source>IRDestripType_None</source>
        <translation>Off</translation>
    </message>
    <message id="IRImage">
        <source>IRImage</source>
        <translation>Thermal image</translation>
    </message>
    <message id="IRImage_CT">
        <source>IRImage_CT</source>
        <translation>Isotherm</translation>
    </message>
    <message id="IRImage_CTColor0">
        <source>IRImage_CTColor0</source>
        <translation>Isotherm colour 1</translation>
    </message>
    <message id="IRImage_CTColor1">
        <source>IRImage_CTColor1</source>
        <translation>Isotherm colour 2</translation>
    </message>
    <message id="IRImage_CTTemp0">
        <source>IRImage_CTTemp0</source>
        <translation>Isotherm low (°C)</translation>
    </message>
    <message id="IRImage_CTTemp1">
        <source>IRImage_CTTemp1</source>
        <translation>Isotherm high (°C)</translation>
    </message>
    <message id="IRImage_CTType">
        <source>IRImage_CTType</source>
        <translation>Isotherm mode</translation>
    </message>
    <message id="IRImage_DDELevel">
        <source>IRImage_DDELevel</source>
        <translation>Detail enhancement</translation>
    </message>
    <message id="IRImage_Gain">
        <source>IRImage_Gain</source>
        <translation>Gain</translation>
    </message>
    <message id="IRImage_MT">
        <source>IRImage_MT</source>
        <translation>Manual range</translation>
    </message>
    <message id="IRImage_MTEnable">
        <source>IRImage_MTEnable</source>
        <translation>Manual range</translation>
    </message>
    <message id="IRImage_MTTemp0">
        <source>IRImage_MTTemp0</source>
        <translation>Range low (°C)</translation>
    </message>
    <message id="IRImage_MTTemp1">
        <source>IRImage_MTTemp1</source>
        <translation>Range high (°C)</translation>
    </message>
    <message id="IRImage_PaletteType">
        <source>IRImage_PaletteType</source>
        <translation>Palette</translation>
    </message>
    <message id="IRImage_StrechType">
        <source>IRImage_StrechType</source>
        <translation>Stretch</translation>
    </message>
    <message id="IRImage_Temp2Gray">
        <source>IRImage_Temp2Gray</source>
        <translation>Grey mapping</translation>
    </message>
    <message id="KeepAliveInterval">
        <source>KeepAliveInterval</source>
        <translation>Keep-alive (s)</translation>
    </message>
    <message id="Language">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="LedBlue">
        <source>LedBlue</source>
        <translation>Blue LED</translation>
    </message>
    <message id="LedYellow">
        <source>LedYellow</source>
        <translation>Yellow LED</translation>
    </message>
    <message id="Light">
        <source>Light</source>
        <translation>Lamp</translation>
    </message>
    <message id="Load">
        <source>Load</source>
        <translation>Load</translation>
    </message>
    <message id="LocationEnable">
        <source>LocationEnable</source>
        <translation>Show location</translation>
    </message>
    <message id="LocationName">
        <source>LocationName</source>
        <translation>Location name</translation>
    </message>
    <message id="LocationX">
        <source>LocationX</source>
        <translation>Location X</translation>
    </message>
    <message id="LocationY">
        <source>LocationY</source>
        <translation>Location Y</translation>
    </message>
    <message id="MacAddr">
        <source>MacAddr</source>
        <translation>MAC address</translation>
    </message>
    <message id="Max">
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message id="MeaColor">
        <source>MeaColor</source>
        <translation>Colour</translation>
    </message>
    <message id="MeaConfig">
        <source>MeaConfig</source>
        <translation>Measurement</translation>
    </message>
    <message id="MeaName">
        <source>MeaName</source>
        <translation>Name</translation>
    </message>
    <message id="MeaTool_Circle">
        <source>MeaTool_Circle</source>
        <translation>Circle</translation>
    </message>
    <message id="MeaTool_CircleDesc">
        <source>MeaTool_CircleDesc</source>
        <translation>Drag to draw a circle; measures the maximum, minimum and average inside it</translation>
    </message>
    <message id="MeaTool_Custom">
        <source>MeaTool_Custom</source>
        <translation>Custom</translation>
    </message>
    <message id="MeaTool_CustomDesc">
        <source>MeaTool_CustomDesc</source>
        <translation>A custom measurement item</translation>
    </message>
    <message id="MeaTool_EditPoint">
        <source>MeaTool_EditPoint</source>
        <translation>Edit points</translation>
    </message>
    <message id="MeaTool_EditPointDesc">
        <source>MeaTool_EditPointDesc</source>
        <translation>Click an edge to add a vertex, click a vertex to remove it</translation>
    </message>
    <message id="MeaTool_Ellipse">
        <source>MeaTool_Ellipse</source>
        <translation>Ellipse</translation>
    </message>
    <message id="MeaTool_EllipseDesc">
        <source>MeaTool_EllipseDesc</source>
        <translation>Drag to draw an ellipse; measures the maximum, minimum and average inside it</translation>
    </message>
    <message id="MeaTool_Hide">
        <source>MeaTool_Hide</source>
        <translation>Hide</translation>
    </message>
    <message id="MeaTool_HideDesc">
        <source>MeaTool_HideDesc</source>
        <translation>Hides or shows every measurement item</translation>
    </message>
    <message id="MeaTool_Line">
        <source>MeaTool_Line</source>
        <translation>Line</translation>
    </message>
    <message id="MeaTool_LineDesc">
        <source>MeaTool_LineDesc</source>
        <translation>Drag to draw a line; measures the maximum, minimum and average along it</translation>
    </message>
    <message id="MeaTool_Point1x1">
        <source>MeaTool_Point1x1</source>
        <translation>Point</translation>
    </message>
    <message id="MeaTool_Point1x1Desc">
        <source>MeaTool_Point1x1Desc</source>
        <translation>Click to place a spot; measures one pixel</translation>
    </message>
    <message id="MeaTool_Point3x3">
        <source>MeaTool_Point3x3</source>
        <translation>Point 3×3</translation>
    </message>
    <message id="MeaTool_Point3x3Desc">
        <source>MeaTool_Point3x3Desc</source>
        <translation>Click to place a spot; measures the average of 3×3 pixels</translation>
    </message>
    <message id="MeaTool_PointCross">
        <source>MeaTool_PointCross</source>
        <translation>Crosshair</translation>
    </message>
    <message id="MeaTool_PointCrossDesc">
        <source>MeaTool_PointCrossDesc</source>
        <translation>Click to place a crosshair; measures one pixel</translation>
    </message>
    <message id="MeaTool_Polygon">
        <source>MeaTool_Polygon</source>
        <translation>Polygon</translation>
    </message>
    <message id="MeaTool_PolygonDesc">
        <source>MeaTool_PolygonDesc</source>
        <translation>Click each corner, double-click to finish; measures the maximum, minimum and average inside it</translation>
    </message>
    <message id="MeaTool_Polyline">
        <source>MeaTool_Polyline</source>
        <translation>Polyline</translation>
    </message>
    <message id="MeaTool_PolylineDesc">
        <source>MeaTool_PolylineDesc</source>
        <translation>Click each point, double-click to finish; measures the maximum, minimum and average along it</translation>
    </message>
    <message id="MeaTool_Rectangle">
        <source>MeaTool_Rectangle</source>
        <translation>Rectangle</translation>
    </message>
    <message id="MeaTool_RectangleDesc">
        <source>MeaTool_RectangleDesc</source>
        <translation>Drag to draw a rectangle; measures the maximum, minimum and average inside it</translation>
    </message>
    <message id="MeaTool_Select">
        <source>MeaTool_Select</source>
        <translation>Select</translation>
    </message>
    <message id="MeaTool_Square">
        <source>MeaTool_Square</source>
        <translation>Square</translation>
    </message>
    <message id="MeaTool_SquareDesc">
        <source>MeaTool_SquareDesc</source>
        <translation>Drag to draw a square; measures the maximum, minimum and average inside it</translation>
    </message>
    <message id="Message">
        <source>Message</source>
        <translation>Status</translation>
    </message>
    <message id="Min">
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message id="More">
        <source>More</source>
        <translation>More</translation>
    </message>
    <message id="Mtu">
        <source>Mtu</source>
        <translation>MTU</translation>
    </message>
    <message id="Network">
        <source>Network</source>
        <translation>Network</translation>
    </message>
    <message id="NoDevice">
        <source>NoDevice</source>
        <translation>No camera selected</translation>
    </message>
    <message id="NoFile">
        <source>NoFile</source>
        <translation>No file chosen</translation>
    </message>
    <message id="NSTEnable">
        <source>NSTEnable</source>
        <translation>NST correction</translation>
    </message>
    <message id="NtpServer">
        <source>NtpServer</source>
        <translation>NTP server</translation>
    </message>
    <message id="NtpServer2">
        <source>NtpServer2</source>
        <translation>NTP server 2</translation>
    </message>
    <message id="OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="Open">
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message id="OpenFile">
        <source>OpenFile</source>
        <translation>Open file</translation>
    </message>
    <message id="Output">
        <source>Output</source>
        <translation>Output</translation>
    </message>
    <message id="Password">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="Play">
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message id="Plugin">
        <source>Plugin</source>
        <translation>Plug-ins</translation>
    </message>
    <message id="Preview">
        <source>Preview</source>
        <translation>Live view</translation>
    </message>
    <message id="RainfallIntensity">
        <source>RainfallIntensity</source>
        <translation>Rainfall</translation>
    </message>
    <message id="ReadOnly">
        <source>ReadOnly</source>
        <translation>Read only</translation>
    </message>
    <message id="ReadWrite">
        <source>ReadWrite</source>
        <translation>Editable</translation>
    </message>
    <message id="Reboot">
        <source>Reboot</source>
        <translation>Reboot</translation>
    </message>
    <message id="RecordBegin">
        <source>RecordBegin</source>
        <translation>Start recording</translation>
    </message>
    <message id="RecordEnd">
        <source>RecordEnd</source>
        <translation>Stop recording</translation>
    </message>
    <message id="RelativeHumidity">
        <source>RelativeHumidity</source>
        <translation>Relative humidity</translation>
    </message>
    <message id="RestartDevice">
        <source>RestartDevice</source>
        <translation>Restart camera</translation>
    </message>
    <message id="RestoreFactory">
        <source>RestoreFactory</source>
        <translation>Factory reset</translation>
    </message>
    <message id="Save">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="SaveDir">
        <source>SaveDir</source>
        <translation>Save folder</translation>
    </message>
    <message id="SaveFile">
        <source>SaveFile</source>
        <translation>Save file</translation>
    </message>
    <message id="Search">
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message id="SelectFolder">
        <source>SelectFolder</source>
        <translation>Choose folder</translation>
    </message>
    <message id="SendRatio">
        <source>SendRatio</source>
        <translation>Send rate divider</translation>
    </message>
    <message id="SerialPortInfo">
        <source>SerialPortInfo</source>
        <translation>Serial port</translation>
    </message>
    <message id="ServerId">
        <source>ServerId</source>
        <translation>Server ID</translation>
    </message>
    <message id="ServerIp">
        <source>ServerIp</source>
        <translation>Server IP</translation>
    </message>
    <message id="ServerPort">
        <source>ServerPort</source>
        <translation>Server port</translation>
    </message>
    <message id="Set">
        <source>Set</source>
        <translation>Write</translation>
    </message>
    <message id="SetGpio">
        <source>SetGpio</source>
        <translation>Apply</translation>
    </message>
    <message id="SetResIndex">
        <source>SetResIndex</source>
        <translation>Set mode</translation>
    </message>
    <message id="SetTime">
        <source>SetTime</source>
        <translation>Set time</translation>
    </message>
    <message id="SetTimeMulti">
        <source>SetTimeMulti</source>
        <translation>Set time (marked)</translation>
    </message>
    <message id="Settings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="Shell">
        <source>Shell</source>
        <translation>Housing</translation>
    </message>
    <message id="Shutter">
        <source>Shutter</source>
        <translation>Shutter</translation>
    </message>
    <message id="Snap">
        <source>Snap</source>
        <translation>Snapshot</translation>
    </message>
    <message id="SnowfallIntensity">
        <source>SnowfallIntensity</source>
        <translation>Snowfall</translation>
    </message>
    <message id="SoftwareId">
        <source>SoftwareId</source>
        <translation>Software ID</translation>
    </message>
    <message id="sp_baudRate">
        <source>sp_baudRate</source>
        <translation>Baud rate</translation>
    </message>
    <message id="sp_dataBits">
        <source>sp_dataBits</source>
        <translation>Data bits</translation>
    </message>
    <message id="sp_parity">
        <source>sp_parity</source>
        <translation>Parity</translation>
    </message>
    <message id="sp_portAddr">
        <source>sp_portAddr</source>
        <translation>Bus address</translation>
    </message>
    <message id="sp_stopBits">
        <source>sp_stopBits</source>
        <translation>Stop bits</translation>
    </message>
    <message id="sp_usage">
        <source>sp_usage</source>
        <translation>Use</translation>
    </message>
    <message id="StaticIp">
        <source>StaticIp</source>
        <translation>IP address</translation>
    </message>
    <message id="Stop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="StreamId">
        <source>StreamId</source>
        <translation>Stream ID</translation>
    </message>
    <message id="StrechType_LINEAR">
        <source>StrechType_LINEAR</source>
        <translation>Linear</translation>
    </message>
    <message id="StrechType_PHE">
        <source>StrechType_PHE</source>
        <translation>Plateau histogram</translation>
    </message>
    <message id="StrechType_PHE2023">
        <source>StrechType_PHE2023</source>
        <translation>Plateau histogram 2023</translation>
    </message>
    <message id="SubnetMask">
        <source>SubnetMask</source>
        <translation>Subnet mask</translation>
    </message>
    <message id="Switch">
        <source>Switch</source>
        <translation>Other range</translation>
    </message>
    <message id="System">
        <source>System</source>
        <translation>System</translation>
    </message>
    <message id="TargetDistance">
        <source>TargetDistance</source>
        <translation>Target distance</translation>
    </message>
    <message id="TCP">
        <source>TCP</source>
        <translation>TCP</translation>
    </message>
    <message id="Temp">
        <source>Temp</source>
        <translation>Temp</translation>
    </message>
    <message id="TempInterval">
        <source>TempInterval</source>
        <translation>Temperature step</translation>
    </message>
    <message id="TempOffset">
        <source>TempOffset</source>
        <translation>Temperature offset</translation>
    </message>
    <message id="Test">
        <source>Test</source>
        <translation>Test</translation>
    </message>
    <message id="TextPos">
        <source>TextPos</source>
        <translation>Label position</translation>
    </message>
    <message id="TextPos_BottomLeft">
        <source>TextPos_BottomLeft</source>
        <translation>Bottom left</translation>
    </message>
    <message id="TextPos_BottomRight">
        <source>TextPos_BottomRight</source>
        <translation>Bottom right</translation>
    </message>
    <message id="TextPos_Auto">
        <source>TextPos_Auto</source>
        <translation>Auto</translation>
    </message>
    <message id="TextPos_TopLeft">
        <source>TextPos_TopLeft</source>
        <translation>Top left</translation>
    </message>
    <message id="TextPos_TopRight">
        <source>TextPos_TopRight</source>
        <translation>Top right</translation>
    </message>
    <message id="TimeEnable">
        <source>TimeEnable</source>
        <translation>Show time</translation>
    </message>
    <message id="TimeInterval">
        <source>TimeInterval</source>
        <translation>Correction interval (camera&apos;s unit)</translation>
    </message>
    <message id="TimeIntervalSec">
        <source>TimeIntervalSec</source>
        <translation>Correction interval in seconds</translation>
    </message>
    <message id="TimeX">
        <source>TimeX</source>
        <translation>Time X</translation>
    </message>
    <message id="TimeY">
        <source>TimeY</source>
        <translation>Time Y</translation>
    </message>
    <message id="TimeZone">
        <source>TimeZone</source>
        <translation>Time zone</translation>
    </message>
    <message id="TrackHigh">
        <source>TrackHigh</source>
        <translation>Track maximum</translation>
    </message>
    <message id="TrackLow">
        <source>TrackLow</source>
        <translation>Track minimum</translation>
    </message>
    <message id="Tvout">
        <source>Tvout</source>
        <translation>Analogue video out</translation>
    </message>
    <message id="TvoutInfo">
        <source>TvoutInfo</source>
        <translation>Video out</translation>
    </message>
    <message id="UDP">
        <source>UDP</source>
        <translation>UDP</translation>
    </message>
    <message id="Upload">
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
    <message id="UploadMulti">
        <source>UploadMulti</source>
        <translation>Upload to marked</translation>
    </message>
    <message id="Username">
        <source>Username</source>
        <translation>User name</translation>
    </message>
    <message id="UseStaticIp">
        <source>UseStaticIp</source>
        <translation>Static IP</translation>
    </message>
    <message id="Visibility">
        <source>Visibility</source>
        <translation>Visibility</translation>
    </message>
    <message id="VolOffset">
        <source>VolOffset</source>
        <translation>Bias offset</translation>
    </message>
    <message id="WeiJu2_cali_mode">
        <source>WeiJu2_cali_mode</source>
        <translation>Calibration mode</translation>
    </message>
    <message id="WeiJu2_len1_bb_count">
        <source>WeiJu2_len1_bb_count</source>
        <translation>Lens 1 points</translation>
    </message>
    <message id="WeiJu2_len1_env_count">
        <source>WeiJu2_len1_env_count</source>
        <translation>Lens 1 ambients</translation>
    </message>
    <message id="WeiJu2_len1_shell0">
        <source>WeiJu2_len1_shell0</source>
        <translation>Housing 0 (°C)</translation>
    </message>
    <message id="WeiJu2_len1_shell1">
        <source>WeiJu2_len1_shell1</source>
        <translation>Housing 1 (°C)</translation>
    </message>
    <message id="WeiJu2_len1_shell2">
        <source>WeiJu2_len1_shell2</source>
        <translation>Housing 2 (°C)</translation>
    </message>
    <message id="WeiJu2_len1_shell3">
        <source>WeiJu2_len1_shell3</source>
        <translation>Housing 3 (°C)</translation>
    </message>
    <message id="WeiJu2_len2_bb_count">
        <source>WeiJu2_len2_bb_count</source>
        <translation>Lens 2 points</translation>
    </message>
    <message id="Width">
        <source>Width</source>
        <translation>Width</translation>
    </message>
    <message id="zh_CN">
        <source>zh_CN</source>
        <translation>简体中文</translation>
    </message>
    <message id="Zoom">
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message id="Code_OK">
        <source>Code_OK</source>
        <translation>success</translation>
    </message>
    <message id="Code_ERR_GENERIC">
        <source>Code_ERR_GENERIC</source>
        <translation>generic failure</translation>
    </message>
    <message id="Code_ERR_UNSUPPORTED">
        <source>Code_ERR_UNSUPPORTED</source>
        <translation>unsupported value or refused by the camera</translation>
    </message>
    <message id="Code_ERR_NOT_INITIALISED">
        <source>Code_ERR_NOT_INITIALISED</source>
        <translation>SDK not initialised</translation>
    </message>
    <message id="Code_ERR_NO_MEMORY">
        <source>Code_ERR_NO_MEMORY</source>
        <translation>out of memory</translation>
    </message>
    <message id="Code_ERR_NO_SLOT">
        <source>Code_ERR_NO_SLOT</source>
        <translation>no free camera or preview slot</translation>
    </message>
    <message id="Code_ERR_STATE">
        <source>Code_ERR_STATE</source>
        <translation>wrong state</translation>
    </message>
    <message id="Code_ERR_ARGUMENT">
        <source>Code_ERR_ARGUMENT</source>
        <translation>bad argument</translation>
    </message>
    <message id="Code_ERR_INDEX">
        <source>Code_ERR_INDEX</source>
        <translation>bad index or slot not in use</translation>
    </message>
    <message id="Code_ERR_DATA">
        <source>Code_ERR_DATA</source>
        <translation>bad data</translation>
    </message>
    <message id="Code_ERR_NO_RING">
        <source>Code_ERR_NO_RING</source>
        <translation>frame ring not set up</translation>
    </message>
    <message id="Code_ERR_NO_INPUT">
        <source>Code_ERR_NO_INPUT</source>
        <translation>preview input not set up</translation>
    </message>
    <message id="Code_ERR_NO_VIEW">
        <source>Code_ERR_NO_VIEW</source>
        <translation>window view not set up</translation>
    </message>
    <message id="Code_CONNECTION_LOST">
        <source>Code_CONNECTION_LOST</source>
        <translation>connection lost</translation>
    </message>
    <message id="Code_CONNECTION_RESTORED">
        <source>Code_CONNECTION_RESTORED</source>
        <translation>connection restored</translation>
    </message>
    <message id="Code_ERR_SIZE_MISMATCH">
        <source>Code_ERR_SIZE_MISMATCH</source>
        <translation>size mismatch</translation>
    </message>
    <message id="Code_ERR_SOCKET_OPTION">
        <source>Code_ERR_SOCKET_OPTION</source>
        <translation>socket option, bind or listen failed</translation>
    </message>
    <message id="Code_ERR_RECEIVE">
        <source>Code_ERR_RECEIVE</source>
        <translation>receive failed, short or wrong reply type</translation>
    </message>
    <message id="Code_ERR_SEND">
        <source>Code_ERR_SEND</source>
        <translation>send failed</translation>
    </message>
    <message id="Code_ERR_CONNECT">
        <source>Code_ERR_CONNECT</source>
        <translation>connect failed or timed out</translation>
    </message>
    <message id="Code_ERR_NO_SOCKET">
        <source>Code_ERR_NO_SOCKET</source>
        <translation>no socket</translation>
    </message>
    <message id="Code_ERR_SEEK">
        <source>Code_ERR_SEEK</source>
        <translation>seek failed</translation>
    </message>
    <message id="Code_ERR_FILE_FORMAT">
        <source>Code_ERR_FILE_FORMAT</source>
        <translation>bad file format or size</translation>
    </message>
    <message id="Code_ERR_SAVE_TYPE">
        <source>Code_ERR_SAVE_TYPE</source>
        <translation>unsupported save type</translation>
    </message>
    <message id="Code_ERR_SHORT_WRITE">
        <source>Code_ERR_SHORT_WRITE</source>
        <translation>short write</translation>
    </message>
    <message id="Code_ERR_SHORT_READ">
        <source>Code_ERR_SHORT_READ</source>
        <translation>short read, empty file or no data left</translation>
    </message>
    <message id="Code_ERR_OPEN_FILE">
        <source>Code_ERR_OPEN_FILE</source>
        <translation>file cannot be opened or created</translation>
    </message>
    <message id="StatusDone">
        <source>StatusDone</source>
        <translation>%1: done</translation>
    </message>
    <message id="StatusFailed">
        <source>StatusFailed</source>
        <translation>%1: failed %2 (%3)</translation>
    </message>
    <message id="StatusFailedPath">
        <source>StatusFailedPath</source>
        <translation>%1: %2</translation>
    </message>
    <message id="NetworkSet">
        <source>NetworkSet</source>
        <translation>Network Set</translation>
    </message>
    <message id="BytesWritten">
        <source>BytesWritten</source>
        <translation>%1 bytes written</translation>
    </message>
    <message id="Transform_None">
        <source>Transform_None</source>
        <translation>None</translation>
    </message>
    <message id="Transform_Rotate90">
        <source>Transform_Rotate90</source>
        <translation>Rotate 90°</translation>
    </message>
    <message id="Transform_Rotate180">
        <source>Transform_Rotate180</source>
        <translation>Rotate 180°</translation>
    </message>
    <message id="Transform_Rotate270">
        <source>Transform_Rotate270</source>
        <translation>Rotate 270°</translation>
    </message>
    <message id="Transform_MirrorX">
        <source>Transform_MirrorX</source>
        <translation>Mirror X</translation>
    </message>
    <message id="Transform_MirrorY">
        <source>Transform_MirrorY</source>
        <translation>Mirror Y</translation>
    </message>
    <message id="Gear_Auto">
        <source>Gear_Auto</source>
        <translation>Auto</translation>
    </message>
    <message id="Desmear_Off">
        <source>Desmear_Off</source>
        <translation>Off</translation>
    </message>
    <message id="SpUsage_Custom">
        <source>SpUsage_Custom</source>
        <translation>Custom</translation>
    </message>
    <message id="Parity_None">
        <source>Parity_None</source>
        <translation>None</translation>
    </message>
    <message id="Parity_Odd">
        <source>Parity_Odd</source>
        <translation>Odd</translation>
    </message>
    <message id="Parity_Even">
        <source>Parity_Even</source>
        <translation>Even</translation>
    </message>
    <message id="GpioIn_None">
        <source>GpioIn_None</source>
        <translation>None</translation>
    </message>
    <message id="GpioIn_Check">
        <source>GpioIn_Check</source>
        <translation>Check</translation>
    </message>
    <message id="GpioIn_Capture">
        <source>GpioIn_Capture</source>
        <translation>Capture</translation>
    </message>
    <message id="GpioOut_Close">
        <source>GpioOut_Close</source>
        <translation>Close</translation>
    </message>
    <message id="GpioOut_Open">
        <source>GpioOut_Open</source>
        <translation>Open</translation>
    </message>
    <message id="Modbus_Disable">
        <source>Modbus_Disable</source>
        <translation>Disable</translation>
    </message>
    <message id="WqDataVm_Default">
        <source>WqDataVm_Default</source>
        <translation>Default</translation>
    </message>
    <message id="BtnChart">
        <source>BtnChart</source>
        <translation>Chart</translation>
    </message>
    <message id="BtnUtil">
        <source>BtnUtil</source>
        <translation>Util</translation>
    </message>
    <message id="LanguageNextStart">
        <source>LanguageNextStart</source>
        <translation>The language changes at the next start.</translation>
    </message>
</context>
</TS>
