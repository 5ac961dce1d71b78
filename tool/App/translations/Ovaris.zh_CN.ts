<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="Add">
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message id="Advance">
        <source>Advance</source>
        <translation>高级</translation>
    </message>
    <message id="AFRebound">
        <source>AFRebound</source>
        <translation>自动快门回弹值</translation>
    </message>
    <message id="Alarm">
        <source>Alarm</source>
        <translation>报警</translation>
    </message>
    <message id="Apply">
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message id="ApplyAndClose">
        <source>ApplyAndClose</source>
        <translation>应用并关闭</translation>
    </message>
    <message id="AtmFix">
        <source>AtmFix</source>
        <translation>大气修正</translation>
    </message>
    <message id="AtmosphericTemperature">
        <source>AtmosphericTemperature</source>
        <translation>大气温度</translation>
    </message>
    <message id="Avg">
        <source>Avg</source>
        <translation>平均</translation>
    </message>
    <message id="Blackbody">
        <source>Blackbody</source>
        <translation>黑体</translation>
    </message>
    <message id="Buzz">
        <source>Buzz</source>
        <translation>蜂鸣器</translation>
    </message>
    <message id="Calc">
        <source>Calc</source>
        <translation>计算</translation>
    </message>
    <message id="CalcTrans_bbTemp1">
        <source>CalcTrans_bbTemp1</source>
        <translation>黑体真实温度</translation>
    </message>
    <message id="CalcTrans_bbTemp2">
        <source>CalcTrans_bbTemp2</source>
        <translation>黑体测量温度</translation>
    </message>
    <message id="CalcTrans_envTemp">
        <source>CalcTrans_envTemp</source>
        <translation>环境温度</translation>
    </message>
    <message id="CalcTrans_note">
        <source>CalcTrans_note</source>
        <translation>先设置发射率为1、透过率为1，再将黑体置于窗口后测量，按“计算”得出窗口透过率</translation>
    </message>
    <message id="CameraBasicInfo">
        <source>CameraBasicInfo</source>
        <translation>基本信息</translation>
    </message>
    <message id="CameraNetworkInfo">
        <source>CameraNetworkInfo</source>
        <translation>网络参数</translation>
    </message>
    <message id="CameraOSDInfo">
        <source>CameraOSDInfo</source>
        <translation>字符叠加</translation>
    </message>
    <message id="CameraPluginInfo">
        <source>CameraPluginInfo</source>
        <translation>插件</translation>
    </message>
    <message id="CameraTimeInfo">
        <source>CameraTimeInfo</source>
        <translation>时间</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message id="ChartFifoSize">
        <source>ChartFifoSize</source>
        <translation>曲线长度(点)</translation>
    </message>
    <message id="ChartUpdateInterval">
        <source>ChartUpdateInterval</source>
        <translation>曲线采样周期(s)</translation>
    </message>
    <message id="Close">
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message id="Color">
        <source>Color</source>
        <translation>颜色</translation>
    </message>
    <message id="ColorTempType_ExMid">
        <source>ColorTempType_ExMid</source>
        <translation>区间外</translation>
    </message>
    <message id="ColorTempType_High">
        <source>ColorTempType_High</source>
        <translation>高于上限</translation>
    </message>
    <message id="ColorTempType_Low">
        <source>ColorTempType_Low</source>
        <translation>低于下限</translation>
    </message>
    <message id="ColorTempType_Mid">
        <source>ColorTempType_Mid</source>
        <translation>区间内</translation>
    </message>
    <message id="ColorTempType_None">
        <source>ColorTempType_None</source>
        <translation>关闭</translation>
    </message>
    <message id="Config">
        <source>Config</source>
        <translation>配置</translation>
    </message>
    <message id="ConfigNotRead">
        <source>ConfigNotRead</source>
        <translation>参数尚未读取，不能应用</translation>
    </message>
    <message id="Cust2_config1">
        <source>Cust2_config1</source>
        <translation>温度段1</translation>
    </message>
    <message id="Cust2_config2">
        <source>Cust2_config2</source>
        <translation>温度段2</translation>
    </message>
    <message id="Cust2_itemCount">
        <source>Cust2_itemCount</source>
        <translation>点数</translation>
    </message>
    <message id="Cust2_note">
        <source>Cust2_note</source>
        <translation>备注</translation>
    </message>
    <message id="Cust2_timestamp">
        <source>Cust2_timestamp</source>
        <translation>时间戳</translation>
    </message>
    <message id="DataHeight">
        <source>DataHeight</source>
        <translation>高度</translation>
    </message>
    <message id="DataRatio">
        <source>DataRatio</source>
        <translation>数据分频</translation>
    </message>
    <message id="DataTransform">
        <source>DataTransform</source>
        <translation>图像翻转</translation>
    </message>
    <message id="DataWHF">
        <source>DataWHF</source>
        <translation>宽×高×帧率</translation>
    </message>
    <message id="DataWidth">
        <source>DataWidth</source>
        <translation>宽度</translation>
    </message>
    <message id="Delete">
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message id="DenoiseInfo">
        <source>DenoiseInfo</source>
        <translation>降噪</translation>
    </message>
    <message id="DenoiseInfo_gf_radius">
        <source>DenoiseInfo_gf_radius</source>
        <translation>滤波半径</translation>
    </message>
    <message id="DenoiseInfo_gf_regular">
        <source>DenoiseInfo_gf_regular</source>
        <translation>正则系数</translation>
    </message>
    <message id="DenoiseInfo_type">
        <source>DenoiseInfo_type</source>
        <translation>降噪类型</translation>
    </message>
    <message id="DesmearLevel">
        <source>DesmearLevel</source>
        <translation>去拖影等级</translation>
    </message>
    <message id="DestripInfo">
        <source>DestripInfo</source>
        <translation>去条纹</translation>
    </message>
    <message id="DestripInfo_s0_radius">
        <source>DestripInfo_s0_radius</source>
        <translation>一级半径</translation>
    </message>
    <message id="DestripInfo_s0_regular">
        <source>DestripInfo_s0_regular</source>
        <translation>一级正则系数</translation>
    </message>
    <message id="DestripInfo_s1_radius">
        <source>DestripInfo_s1_radius</source>
        <translation>二级半径</translation>
    </message>
    <message id="DestripInfo_s1_regular">
        <source>DestripInfo_s1_regular</source>
        <translation>二级正则系数</translation>
    </message>
    <message id="DestripInfo_sub_t">
        <source>DestripInfo_sub_t</source>
        <translation>时间降采样</translation>
    </message>
    <message id="DestripInfo_sub_y">
        <source>DestripInfo_sub_y</source>
        <translation>纵向降采样</translation>
    </message>
    <message id="DestripInfo_type">
        <source>DestripInfo_type</source>
        <translation>去条纹类型</translation>
    </message>
    <message id="DeviceCali">
        <source>DeviceCali</source>
        <translation>标定</translation>
    </message>
    <message id="DeviceChart">
        <source>DeviceChart</source>
        <translation>温度曲线</translation>
    </message>
    <message id="DeviceCom">
        <source>DeviceCom</source>
        <translation>坏点编辑</translation>
    </message>
    <message id="DeviceConfig">
        <source>DeviceConfig</source>
        <translation>设备配置</translation>
    </message>
    <message id="DeviceCust">
        <source>DeviceCust</source>
        <translation>自定义标定</translation>
    </message>
    <message id="DeviceFixDist">
        <source>DeviceFixDist</source>
        <translation>距离标定</translation>
    </message>
    <message id="DeviceId">
        <source>DeviceId</source>
        <translation>设备编号</translation>
    </message>
    <message id="DeviceIp">
        <source>DeviceIp</source>
        <translation>IP地址</translation>
    </message>
    <message id="DeviceList">
        <source>DeviceList</source>
        <translation>设备列表</translation>
    </message>
    <message id="DeviceName">
        <source>DeviceName</source>
        <translation>设备名称</translation>
    </message>
    <message id="DevicePort">
        <source>DevicePort</source>
        <translation>设备端口</translation>
    </message>
    <message id="DevicePortRtp">
        <source>DevicePortRtp</source>
        <translation>RTP端口</translation>
    </message>
    <message id="DeviceType">
        <source>DeviceType</source>
        <translation>设备型号</translation>
    </message>
    <message id="DeviceUtil">
        <source>DeviceUtil</source>
        <translation>维护工具</translation>
    </message>
    <message id="DeviceWeiJu">
        <source>DeviceWeiJu</source>
        <translation>双镜头标定</translation>
    </message>
    <message id="DisplayFlags">
        <source>DisplayFlags</source>
        <translation>显示标志</translation>
    </message>
    <message id="DisplayFpsMax">
        <source>DisplayFpsMax</source>
        <translation>显示帧率上限</translation>
    </message>
    <message id="Dns">
        <source>Dns</source>
        <translation>首选DNS</translation>
    </message>
    <message id="Dns2">
        <source>Dns2</source>
        <translation>备用DNS</translation>
    </message>
    <message id="Download">
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message id="en_US">
        <source>en_US</source>
        <translation>English</translation>
    </message>
    <message id="Enable">
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message id="ConnectionLost">
        <source>ConnectionLost</source>
        <translation>连接已断开</translation>
    </message>
    <message id="FFC">
        <source>FFC</source>
        <translation>快门校正</translation>
    </message>
    <message id="FFCInfo">
        <source>FFCInfo</source>
        <translation>快门校正</translation>
    </message>
    <message id="FilterMedian">
        <source>FilterMedian</source>
        <translation>中值滤波</translation>
    </message>
    <message id="Firmware">
        <source>Firmware</source>
        <translation>固件与文件</translation>
    </message>
    <message id="FixDist_bbCount">
        <source>FixDist_bbCount</source>
        <translation>黑体点数</translation>
    </message>
    <message id="FixDist_dist0">
        <source>FixDist_dist0</source>
        <translation>距离0(m)</translation>
    </message>
    <message id="FixDist_dist1">
        <source>FixDist_dist1</source>
        <translation>距离1(m)</translation>
    </message>
    <message id="FixDist_dist2">
        <source>FixDist_dist2</source>
        <translation>距离2(m)</translation>
    </message>
    <message id="FixDist_dist3">
        <source>FixDist_dist3</source>
        <translation>距离3(m)</translation>
    </message>
    <message id="FixDist_dist4">
        <source>FixDist_dist4</source>
        <translation>距离4(m)</translation>
    </message>
    <message id="FixDist_distCount">
        <source>FixDist_distCount</source>
        <translation>距离数</translation>
    </message>
    <message id="FixEmi">
        <source>FixEmi</source>
        <translation>发射率</translation>
    </message>
    <message id="FixEnable">
        <source>FixEnable</source>
        <translation>启用修正</translation>
    </message>
    <message id="FixInfo">
        <source>FixInfo</source>
        <translation>测温修正</translation>
    </message>
    <message id="FixReflectTemp">
        <source>FixReflectTemp</source>
        <translation>反射温度</translation>
    </message>
    <message id="FPAId">
        <source>FPAId</source>
        <translation>探测器编号</translation>
    </message>
    <message id="FPAShutter">
        <source>FPAShutter</source>
        <translation>探测器快门</translation>
    </message>
    <message id="FPS">
        <source>FPS</source>
        <translation>帧率</translation>
    </message>
    <message id="Fps">
        <source>Fps</source>
        <translation>帧率</translation>
    </message>
    <message id="FramesAccumlatedWhenClosed">
        <source>FramesAccumlatedWhenClosed</source>
        <translation>闭合累积帧数</translation>
    </message>
    <message id="FramesSkippedAfterClose">
        <source>FramesSkippedAfterClose</source>
        <translation>闭合后跳帧数</translation>
    </message>
    <message id="FramesSkippedAfterOpen">
        <source>FramesSkippedAfterOpen</source>
        <translation>打开后跳帧数</translation>
    </message>
    <message id="Gateway">
        <source>Gateway</source>
        <translation>默认网关</translation>
    </message>
    <message id="GB28181Info">
        <source>GB28181Info</source>
        <translation>GB28181</translation>
    </message>
    <message id="Get">
        <source>Get</source>
        <translation>读取</translation>
    </message>
    <message id="GetTime">
        <source>GetTime</source>
        <translation>读取时间</translation>
    </message>
    <message id="GlobalEmissivity">
        <source>GlobalEmissivity</source>
        <translation>全局发射率</translation>
    </message>
    <message id="GlobalFix">
        <source>GlobalFix</source>
        <translation>全局修正</translation>
    </message>
    <message id="GPI">
        <source>GPI</source>
        <translation>输入</translation>
    </message>
    <message id="Gpio">
        <source>Gpio</source>
        <translation>GPIO输出</translation>
    </message>
    <message id="GpioInfo">
        <source>GpioInfo</source>
        <translation>GPIO</translation>
    </message>
    <message id="H264">
        <source>H264</source>
        <translation>H.264编码</translation>
    </message>
    <message id="H264_Bitrate">
        <source>H264_Bitrate</source>
        <translation>码率</translation>
    </message>
    <message id="H264_GopSize">
        <source>H264_GopSize</source>
        <translation>I帧间隔</translation>
    </message>
    <message id="HardwareId">
        <source>HardwareId</source>
        <translation>硬件版本</translation>
    </message>
    <message id="Height">
        <source>Height</source>
        <translation>高</translation>
    </message>
    <message id="ImageConfig">
        <source>ImageConfig</source>
        <translation>图像设置</translation>
    </message>
    <message id="InfraredWindowTempOffset">
        <source>InfraredWindowTempOffset</source>
        <translation>窗口温度偏移</translation>
    </message>
    <message id="InfraredWindowTrans">
        <source>InfraredWindowTrans</source>
        <translation>窗口透过率</translation>
    </message>
    <message id="Input">
        <source>Input</source>
        <translation>输入</translation>
    </message>
    <message id="Interface">
        <source>Interface</source>
        <translation>接口</translation>
    </message>
    <message id="InvalidFile">
        <source>InvalidFile</source>
        <translation>文件类型不符</translation>
    </message>
    <message id="InvalidIp">
        <source>InvalidIp</source>
        <translation>IP地址无效</translation>
    </message>
    <message id="InvalidValue">
        <source>InvalidValue</source>
        <translation>参数值无效</translation>
    </message>
    <message id="IRDenoiseType_GF">
        <source>IRDenoiseType_GF</source>
        <translation>导向滤波</translation>
    </message>
    <message id="IRDenoiseType_GFSub2">
        <source>IRDenoiseType_GFSub2</source>
        <translation>导向滤波(1/2采样)</translation>
    </message>
    <message id="IRDenoiseType_GFSub4">
        <source>IRDenoiseType_GFSub4</source>
        <translation>导向滤波(1/4采样)</translation>
    </message>
    <message id="IRDenoiseType_None">
        <source>IRDenoiseType_None</source>
        <translation>关闭</translation>
    </message>
    <message id="IRDestripType_ColV1">
        <source>IRDestripType_ColV1</source>
        <translation>列去条纹</translation>
    </message>
    <message id="IRDestripType_ColV1opt">
        <source>IRDestripType_ColV1opt</source>
        <translation>列去条纹(优化)</translation>
    </message>
    <message id="IRDestripType_None">
        <source>IRDestripType_None</source>
        <translation>关闭</translation>
    </message>
    <message id="IRImage">
        <source>IRImage</source>
        <translation>红外图像</translation>
    </message>
    <message id="IRImage_CT">
        <source>IRImage_CT</source>
        <translation>等温线</translation>
    </message>
    <message id="IRImage_CTColor0">
        <source>IRImage_CTColor0</source>
        <translation>等温颜色1</translation>
    </message>
    <message id="IRImage_CTColor1">
        <source>IRImage_CTColor1</source>
        <translation>等温颜色2</translation>
    </message>
    <message id="IRImage_CTTemp0">
        <source>IRImage_CTTemp0</source>
        <translation>等温下限(°C)</translation>
    </message>
    <message id="IRImage_CTTemp1">
        <source>IRImage_CTTemp1</source>
        <translation>等温上限(°C)</translation>
    </message>
    <message id="IRImage_CTType">
        <source>IRImage_CTType</source>
        <translation>等温模式</translation>
    </message>
    <message id="IRImage_DDELevel">
        <source>IRImage_DDELevel</source>
        <translation>细节增强</translation>
    </message>
    <message id="IRImage_Gain">
        <source>IRImage_Gain</source>
        <translation>增益</translation>
    </message>
    <message id="IRImage_MT">
        <source>IRImage_MT</source>
        <translation>手动温宽</translation>
    </message>
    <message id="IRImage_MTEnable">
        <source>IRImage_MTEnable</source>
        <translation>手动温宽</translation>
    </message>
    <message id="IRImage_MTTemp0">
        <source>IRImage_MTTemp0</source>
        <translation>温宽下限(°C)</translation>
    </message>
    <message id="IRImage_MTTemp1">
        <source>IRImage_MTTemp1</source>
        <translation>温宽上限(°C)</translation>
    </message>
    <message id="IRImage_PaletteType">
        <source>IRImage_PaletteType</source>
        <translation>伪彩</translation>
    </message>
    <message id="IRImage_StrechType">
        <source>IRImage_StrechType</source>
        <translation>拉伸方式</translation>
    </message>
    <message id="IRImage_Temp2Gray">
        <source>IRImage_Temp2Gray</source>
        <translation>灰度映射</translation>
    </message>
    <message id="KeepAliveInterval">
        <source>KeepAliveInterval</source>
        <translation>心跳周期(s)</translation>
    </message>
    <message id="Language">
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message id="LedBlue">
        <source>LedBlue</source>
        <translation>蓝色指示灯</translation>
    </message>
    <message id="LedYellow">
        <source>LedYellow</source>
        <translation>黄色指示灯</translation>
    </message>
    <message id="Light">
        <source>Light</source>
        <translation>补光灯</translation>
    </message>
    <message id="Load">
        <source>Load</source>
        <translation>导入</translation>
    </message>
    <message id="LocationEnable">
        <source>LocationEnable</source>
        <translation>显示位置名称</translation>
    </message>
    <message id="LocationName">
        <source>LocationName</source>
        <translation>位置名称</translation>
    </message>
    <message id="LocationX">
        <source>LocationX</source>
        <translation>位置X</translation>
    </message>
    <message id="LocationY">
        <source>LocationY</source>
        <translation>位置Y</translation>
    </message>
    <message id="MacAddr">
        <source>MacAddr</source>
        <translation>MAC地址</translation>
    </message>
    <message id="Max">
        <source>Max</source>
        <translation>最高</translation>
    </message>
    <message id="MeaColor">
        <source>MeaColor</source>
        <translation>颜色</translation>
    </message>
    <message id="MeaConfig">
        <source>MeaConfig</source>
        <translation>测温对象</translation>
    </message>
    <message id="MeaName">
        <source>MeaName</source>
        <translation>名称</translation>
    </message>
    <message id="MeaTool_Circle">
        <source>MeaTool_Circle</source>
        <translation>圆</translation>
    </message>
    <message id="MeaTool_CircleDesc">
        <source>MeaTool_CircleDesc</source>
        <translation>拖动画圆，测量圆内的最高、最低和平均温度</translation>
    </message>
    <message id="MeaTool_Custom">
        <source>MeaTool_Custom</source>
        <translation>自定义</translation>
    </message>
    <message id="MeaTool_CustomDesc">
        <source>MeaTool_CustomDesc</source>
        <translation>自定义测温对象</translation>
    </message>
    <message id="MeaTool_EditPoint">
        <source>MeaTool_EditPoint</source>
        <translation>编辑顶点</translation>
    </message>
    <message id="MeaTool_EditPointDesc">
        <source>MeaTool_EditPointDesc</source>
        <translation>点击边线添加顶点，点击顶点删除顶点</translation>
    </message>
    <message id="MeaTool_Ellipse">
        <source>MeaTool_Ellipse</source>
        <translation>椭圆</translation>
    </message>
    <message id="MeaTool_EllipseDesc">
        <source>MeaTool_EllipseDesc</source>
        <translation>拖动画椭圆，测量椭圆内的最高、最低和平均温度</translation>
    </message>
    <message id="MeaTool_Hide">
        <source>MeaTool_Hide</source>
        <translation>隐藏</translation>
    </message>
    <message id="MeaTool_HideDesc">
        <source>MeaTool_HideDesc</source>
        <translation>隐藏或显示全部测温对象</translation>
    </message>
    <message id="MeaTool_Line">
        <source>MeaTool_Line</source>
        <translation>直线</translation>
    </message>
    <message id="MeaTool_LineDesc">
        <source>MeaTool_LineDesc</source>
        <translation>拖动画线，测量线上的最高、最低和平均温度</translation>
    </message>
    <message id="MeaTool_Point1x1">
        <source>MeaTool_Point1x1</source>
        <translation>点</translation>
    </message>
    <message id="MeaTool_Point1x1Desc">
        <source>MeaTool_Point1x1Desc</source>
        <translation>单击放置测温点，测量单个像素的温度</translation>
    </message>
    <message id="MeaTool_Point3x3">
        <source>MeaTool_Point3x3</source>
        <translation>3×3点</translation>
    </message>
    <message id="MeaTool_Point3x3Desc">
        <source>MeaTool_Point3x3Desc</source>
        <translation>单击放置测温点，测量3×3像素的平均温度</translation>
    </message>
    <message id="MeaTool_PointCross">
        <source>MeaTool_PointCross</source>
        <translation>十字点</translation>
    </message>
    <message id="MeaTool_PointCrossDesc">
        <source>MeaTool_PointCrossDesc</source>
        <translation>单击放置十字测温点，测量单个像素的温度</translation>
    </message>
    <message id="MeaTool_Polygon">
        <source>MeaTool_Polygon</source>
        <translation>多边形</translation>
    </message>
    <message id="MeaTool_PolygonDesc">
        <source>MeaTool_PolygonDesc</source>
        <translation>逐点单击画多边形，双击结束，测量区域内的最高、最低和平均温度</translation>
    </message>
    <message id="MeaTool_Polyline">
        <source>MeaTool_Polyline</source>
        <translation>折线</translation>
    </message>
    <message id="MeaTool_PolylineDesc">
        <source>MeaTool_PolylineDesc</source>
        <translation>逐点单击画折线，双击结束，测量线上的最高、最低和平均温度</translation>
    </message>
    <message id="MeaTool_Rectangle">
        <source>MeaTool_Rectangle</source>
        <translation>矩形</translation>
    </message>
    <message id="MeaTool_RectangleDesc">
        <source>MeaTool_RectangleDesc</source>
        <translation>拖动画矩形，测量矩形内的最高、最低和平均温度</translation>
    </message>
    <message id="MeaTool_Select">
        <source>MeaTool_Select</source>
        <translation>选择</translation>
    </message>
    <message id="MeaTool_Square">
        <source>MeaTool_Square</source>
        <translation>正方形</translation>
    </message>
    <message id="MeaTool_SquareDesc">
        <source>MeaTool_SquareDesc</source>
        <translation>拖动画正方形，测量正方形内的最高、最低和平均温度</translation>
    </message>
    <message id="Message">
        <source>Message</source>
        <translation>状态</translation>
    </message>
    <message id="Min">
        <source>Min</source>
        <translation>最低</translation>
    </message>
    <message id="More">
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message id="Mtu">
        <source>Mtu</source>
        <translation>MTU</translation>
    </message>
    <message id="Network">
        <source>Network</source>
        <translation>网络</translation>
    </message>
    <message id="NoDevice">
        <source>NoDevice</source>
        <translation>未选择设备</translation>
    </message>
    <message id="NoFile">
        <source>NoFile</source>
        <translation>未选择文件</translation>
    </message>
    <message id="NSTEnable">
        <source>NSTEnable</source>
        <translation>NST校正</translation>
    </message>
    <message id="NtpServer">
        <source>NtpServer</source>
        <translation>NTP服务器</translation>
    </message>
    <message id="NtpServer2">
        <source>NtpServer2</source>
        <translation>备用NTP服务器</translation>
    </message>
    <message id="OK">
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message id="Open">
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message id="OpenFile">
        <source>OpenFile</source>
        <translation>打开文件</translation>
    </message>
    <message id="Output">
        <source>Output</source>
        <translation>输出</translation>
    </message>
    <message id="Password">
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message id="Play">
        <source>Play</source>
        <translation>播放</translation>
    </message>
    <message id="Plugin">
        <source>Plugin</source>
        <translation>插件</translation>
    </message>
    <message id="Preview">
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message id="RainfallIntensity">
        <source>RainfallIntensity</source>
        <translation>降雨强度</translation>
    </message>
    <message id="ReadOnly">
        <source>ReadOnly</source>
        <translation>只读</translation>
    </message>
    <message id="ReadWrite">
        <source>ReadWrite</source>
        <translation>可修改</translation>
    </message>
    <message id="Reboot">
        <source>Reboot</source>
        <translation>重启</translation>
    </message>
    <message id="RecordBegin">
        <source>RecordBegin</source>
        <translation>开始录制</translation>
    </message>
    <message id="RecordEnd">
        <source>RecordEnd</source>
        <translation>停止录制</translation>
    </message>
    <message id="RelativeHumidity">
        <source>RelativeHumidity</source>
        <translation>相对湿度</translation>
    </message>
    <message id="RestartDevice">
        <source>RestartDevice</source>
        <translation>重启设备</translation>
    </message>
    <message id="RestoreFactory">
        <source>RestoreFactory</source>
        <translation>恢复出厂</translation>
    </message>
    <message id="Save">
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message id="SaveDir">
        <source>SaveDir</source>
        <translation>保存路径</translation>
    </message>
    <message id="SaveFile">
        <source>SaveFile</source>
        <translation>保存文件</translation>
    </message>
    <message id="Search">
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message id="SelectFolder">
        <source>SelectFolder</source>
        <translation>选择文件夹</translation>
    </message>
    <message id="SendRatio">
        <source>SendRatio</source>
        <translation>发送分频</translation>
    </message>
    <message id="SerialPortInfo">
        <source>SerialPortInfo</source>
        <translation>串口</translation>
    </message>
    <message id="ServerId">
        <source>ServerId</source>
        <translation>服务器编号</translation>
    </message>
    <message id="ServerIp">
        <source>ServerIp</source>
        <translation>服务器IP</translation>
    </message>
    <message id="ServerPort">
        <source>ServerPort</source>
        <translation>服务器端口</translation>
    </message>
    <message id="Set">
        <source>Set</source>
        <translation>设置</translation>
    </message>
    <message id="SetGpio">
        <source>SetGpio</source>
        <translation>设置</translation>
    </message>
    <message id="SetResIndex">
        <source>SetResIndex</source>
        <translation>切换分辨率</translation>
    </message>
    <message id="SetTime">
        <source>SetTime</source>
        <translation>同步时间</translation>
    </message>
    <message id="SetTimeMulti">
        <source>SetTimeMulti</source>
        <translation>批量同步时间</translation>
    </message>
    <message id="Settings">
        <source>Settings</source>
        <translation>软件设置</translation>
    </message>
    <message id="Shell">
        <source>Shell</source>
        <translation>壳温</translation>
    </message>
    <message id="Shutter">
        <source>Shutter</source>
        <translation>快门</translation>
    </message>
    <message id="Snap">
        <source>Snap</source>
        <translation>拍照</translation>
    </message>
    <message id="SnowfallIntensity">
        <source>SnowfallIntensity</source>
        <translation>降雪强度</translation>
    </message>
    <message id="SoftwareId">
        <source>SoftwareId</source>
        <translation>软件版本</translation>
    </message>
    <message id="sp_baudRate">
        <source>sp_baudRate</source>
        <translation>波特率</translation>
    </message>
    <message id="sp_dataBits">
        <source>sp_dataBits</source>
        <translation>数据位</translation>
    </message>
    <message id="sp_parity">
        <source>sp_parity</source>
        <translation>校验位</translation>
    </message>
    <message id="sp_portAddr">
        <source>sp_portAddr</source>
        <translation>设备地址</translation>
    </message>
    <message id="sp_stopBits">
        <source>sp_stopBits</source>
        <translation>停止位</translation>
    </message>
    <message id="sp_usage">
        <source>sp_usage</source>
        <translation>用途</translation>
    </message>
    <message id="StaticIp">
        <source>StaticIp</source>
        <translation>IP地址</translation>
    </message>
    <message id="Stop">
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message id="StreamId">
        <source>StreamId</source>
        <translation>通道编号</translation>
    </message>
    <message id="StrechType_LINEAR">
        <source>StrechType_LINEAR</source>
        <translation>线性</translation>
    </message>
    <message id="StrechType_PHE">
        <source>StrechType_PHE</source>
        <translation>平台直方图</translation>
    </message>
    <message id="StrechType_PHE2023">
        <source>StrechType_PHE2023</source>
        <translation>平台直方图2023</translation>
    </message>
    <message id="SubnetMask">
        <source>SubnetMask</source>
        <translation>子网掩码</translation>
    </message>
    <message id="Switch">
        <source>Switch</source>
        <translation>切换温度段</translation>
    </message>
    <message id="System">
        <source>System</source>
        <translation>系统</translation>
    </message>
    <message id="TargetDistance">
        <source>TargetDistance</source>
        <translation>目标距离</translation>
    </message>
    <message id="TCP">
        <source>TCP</source>
        <translation>TCP</translation>
    </message>
    <message id="Temp">
        <source>Temp</source>
        <translation>测温</translation>
    </message>
    <message id="TempInterval">
        <source>TempInterval</source>
        <translation>温差间隔</translation>
    </message>
    <message id="TempOffset">
        <source>TempOffset</source>
        <translation>温度偏移</translation>
    </message>
    <message id="Test">
        <source>Test</source>
        <translation>测试</translation>
    </message>
    <message id="TextPos">
        <source>TextPos</source>
        <translation>文字位置</translation>
    </message>
    <message id="TextPos_BottomLeft">
        <source>TextPos_BottomLeft</source>
        <translation>左下</translation>
    </message>
    <message id="TextPos_BottomRight">
        <source>TextPos_BottomRight</source>
        <translation>右下</translation>
    </message>
    <message id="TextPos_Auto">
        <source>TextPos_Auto</source>
        <translation>自动</translation>
    </message>
    <message id="TextPos_TopLeft">
        <source>TextPos_TopLeft</source>
        <translation>左上</translation>
    </message>
    <message id="TextPos_TopRight">
        <source>TextPos_TopRight</source>
        <translation>右上</translation>
    </message>
    <message id="TimeEnable">
        <source>TimeEnable</source>
        <translation>显示时间</translation>
    </message>
    <message id="TimeInterval">
        <source>TimeInterval</source>
        <translation>校正间隔（相机单位）</translation>
    </message>
    <message id="TimeIntervalSec">
        <source>TimeIntervalSec</source>
        <translation>校正间隔秒数</translation>
    </message>
    <message id="TimeX">
        <source>TimeX</source>
        <translation>时间X</translation>
    </message>
    <message id="TimeY">
        <source>TimeY</source>
        <translation>时间Y</translation>
    </message>
    <message id="TimeZone">
        <source>TimeZone</source>
        <translation>时区</translation>
    </message>
    <message id="TrackHigh">
        <source>TrackHigh</source>
        <translation>跟踪最高温</translation>
    </message>
    <message id="TrackLow">
        <source>TrackLow</source>
        <translation>跟踪最低温</translation>
    </message>
    <message id="Tvout">
        <source>Tvout</source>
        <translation>模拟视频输出</translation>
    </message>
    <message id="TvoutInfo">
        <source>TvoutInfo</source>
        <translation>视频输出</translation>
    </message>
    <message id="UDP">
        <source>UDP</source>
        <translation>UDP</translation>
    </message>
    <message id="Upload">
        <source>Upload</source>
        <translation>上传</translation>
    </message>
    <message id="UploadMulti">
        <source>UploadMulti</source>
        <translation>批量上传</translation>
    </message>
    <message id="Username">
        <source>Username</source>
        <translation>用户名</translation>
    </message>
    <message id="UseStaticIp">
        <source>UseStaticIp</source>
        <translation>静态IP</translation>
    </message>
    <message id="Visibility">
        <source>Visibility</source>
        <translation>能见度</translation>
    </message>
    <message id="VolOffset">
        <source>VolOffset</source>
        <translation>偏压偏移</translation>
    </message>
    <message id="WeiJu2_cali_mode">
        <source>WeiJu2_cali_mode</source>
        <translation>标定模式</translation>
    </message>
    <message id="WeiJu2_len1_bb_count">
        <source>WeiJu2_len1_bb_count</source>
        <translation>镜头1黑体点数</translation>
    </message>
    <message id="WeiJu2_len1_env_count">
        <source>WeiJu2_len1_env_count</source>
        <translation>镜头1环境数</translation>
    </message>
    <message id="WeiJu2_len1_shell0">
        <source>WeiJu2_len1_shell0</source>
        <translation>壳温0(°C)</translation>
    </message>
    <message id="WeiJu2_len1_shell1">
        <source>WeiJu2_len1_shell1</source>
        <translation>壳温1(°C)</translation>
    </message>
    <message id="WeiJu2_len1_shell2">
        <source>WeiJu2_len1_shell2</source>
        <translation>壳温2(°C)</translation>
    </message>
    <message id="WeiJu2_len1_shell3">
        <source>WeiJu2_len1_shell3</source>
        <translation>壳温3(°C)</translation>
    </message>
    <message id="WeiJu2_len2_bb_count">
        <source>WeiJu2_len2_bb_count</source>
        <translation>镜头2黑体点数</translation>
    </message>
    <message id="Width">
        <source>Width</source>
        <translation>宽</translation>
    </message>
    <message id="zh_CN">
        <source>zh_CN</source>
        <translation>简体中文</translation>
    </message>
    <message id="Zoom">
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message id="Code_OK">
        <source>Code_OK</source>
        <translation>成功</translation>
    </message>
    <message id="Code_ERR_GENERIC">
        <source>Code_ERR_GENERIC</source>
        <translation>一般性故障</translation>
    </message>
    <message id="Code_ERR_UNSUPPORTED">
        <source>Code_ERR_UNSUPPORTED</source>
        <translation>不支持的值或相机拒绝</translation>
    </message>
    <message id="Code_ERR_NOT_INITIALISED">
        <source>Code_ERR_NOT_INITIALISED</source>
        <translation>SDK 未初始化</translation>
    </message>
    <message id="Code_ERR_NO_MEMORY">
        <source>Code_ERR_NO_MEMORY</source>
        <translation>内存不足</translation>
    </message>
    <message id="Code_ERR_NO_SLOT">
        <source>Code_ERR_NO_SLOT</source>
        <translation>没有空闲的相机或预览槽位</translation>
    </message>
    <message id="Code_ERR_STATE">
        <source>Code_ERR_STATE</source>
        <translation>状态不对</translation>
    </message>
    <message id="Code_ERR_ARGUMENT">
        <source>Code_ERR_ARGUMENT</source>
        <translation>参数错误</translation>
    </message>
    <message id="Code_ERR_INDEX">
        <source>Code_ERR_INDEX</source>
        <translation>索引错误或槽位未使用</translation>
    </message>
    <message id="Code_ERR_DATA">
        <source>Code_ERR_DATA</source>
        <translation>数据错误</translation>
    </message>
    <message id="Code_ERR_NO_RING">
        <source>Code_ERR_NO_RING</source>
        <translation>帧缓冲环未建立</translation>
    </message>
    <message id="Code_ERR_NO_INPUT">
        <source>Code_ERR_NO_INPUT</source>
        <translation>预览输入未建立</translation>
    </message>
    <message id="Code_ERR_NO_VIEW">
        <source>Code_ERR_NO_VIEW</source>
        <translation>窗口视图未建立</translation>
    </message>
    <message id="Code_CONNECTION_LOST">
        <source>Code_CONNECTION_LOST</source>
        <translation>连接已断开</translation>
    </message>
    <message id="Code_CONNECTION_RESTORED">
        <source>Code_CONNECTION_RESTORED</source>
        <translation>连接已恢复</translation>
    </message>
    <message id="Code_ERR_SIZE_MISMATCH">
        <source>Code_ERR_SIZE_MISMATCH</source>
        <translation>尺寸不符</translation>
    </message>
    <message id="Code_ERR_SOCKET_OPTION">
        <source>Code_ERR_SOCKET_OPTION</source>
        <translation>套接字选项、绑定或监听失败</translation>
    </message>
    <message id="Code_ERR_RECEIVE">
        <source>Code_ERR_RECEIVE</source>
        <translation>接收失败、应答过短或类型错误</translation>
    </message>
    <message id="Code_ERR_SEND">
        <source>Code_ERR_SEND</source>
        <translation>发送失败</translation>
    </message>
    <message id="Code_ERR_CONNECT">
        <source>Code_ERR_CONNECT</source>
        <translation>连接失败或超时</translation>
    </message>
    <message id="Code_ERR_NO_SOCKET">
        <source>Code_ERR_NO_SOCKET</source>
        <translation>没有套接字</translation>
    </message>
    <message id="Code_ERR_SEEK">
        <source>Code_ERR_SEEK</source>
        <translation>定位失败</translation>
    </message>
    <message id="Code_ERR_FILE_FORMAT">
        <source>Code_ERR_FILE_FORMAT</source>
        <translation>文件格式或大小错误</translation>
    </message>
    <message id="Code_ERR_SAVE_TYPE">
        <source>Code_ERR_SAVE_TYPE</source>
        <translation>不支持的保存类型</translation>
    </message>
    <message id="Code_ERR_SHORT_WRITE">
        <source>Code_ERR_SHORT_WRITE</source>
        <translation>写入不完整</translation>
    </message>
    <message id="Code_ERR_SHORT_READ">
        <source>Code_ERR_SHORT_READ</source>
        <translation>读取不完整、文件为空或没有剩余数据</translation>
    </message>
    <message id="Code_ERR_OPEN_FILE">
        <source>Code_ERR_OPEN_FILE</source>
        <translation>文件无法打开或创建</translation>
    </message>
    <message id="StatusDone">
        <source>StatusDone</source>
        <translation>%1：成功</translation>
    </message>
    <message id="StatusFailed">
        <source>StatusFailed</source>
        <translation>%1：失败 %2（%3）</translation>
    </message>
    <message id="StatusFailedPath">
        <source>StatusFailedPath</source>
        <translation>%1：%2</translation>
    </message>
    <message id="NetworkSet">
        <source>NetworkSet</source>
        <translation>网络设置</translation>
    </message>
    <message id="BytesWritten">
        <source>BytesWritten</source>
        <translation>已写入 %1 字节</translation>
    </message>
    <message id="Transform_None">
        <source>Transform_None</source>
        <translation>无</translation>
    </message>
    <message id="Transform_Rotate90">
        <source>Transform_Rotate90</source>
        <translation>旋转 90°</translation>
    </message>
    <message id="Transform_Rotate180">
        <source>Transform_Rotate180</source>
        <translation>旋转 180°</translation>
    </message>
    <message id="Transform_Rotate270">
        <source>Transform_Rotate270</source>
        <translation>旋转 270°</translation>
    </message>
    <message id="Transform_MirrorX">
        <source>Transform_MirrorX</source>
        <translation>水平镜像</translation>
    </message>
    <message id="Transform_MirrorY">
        <source>Transform_MirrorY</source>
        <translation>垂直镜像</translation>
    </message>
    <message id="Gear_Auto">
        <source>Gear_Auto</source>
        <translation>自动</translation>
    </message>
    <message id="Desmear_Off">
        <source>Desmear_Off</source>
        <translation>关</translation>
    </message>
    <message id="SpUsage_Custom">
        <source>SpUsage_Custom</source>
        <translation>自定义</translation>
    </message>
    <message id="Parity_None">
        <source>Parity_None</source>
        <translation>无</translation>
    </message>
    <message id="Parity_Odd">
        <source>Parity_Odd</source>
        <translation>奇校验</translation>
    </message>
    <message id="Parity_Even">
        <source>Parity_Even</source>
        <translation>偶校验</translation>
    </message>
    <message id="GpioIn_None">
        <source>GpioIn_None</source>
        <translation>无</translation>
    </message>
    <message id="GpioIn_Check">
        <source>GpioIn_Check</source>
        <translation>检测</translation>
    </message>
    <message id="GpioIn_Capture">
        <source>GpioIn_Capture</source>
        <translation>抓拍</translation>
    </message>
    <message id="GpioOut_Close">
        <source>GpioOut_Close</source>
        <translation>闭合</translation>
    </message>
    <message id="GpioOut_Open">
        <source>GpioOut_Open</source>
        <translation>断开</translation>
    </message>
    <message id="Modbus_Disable">
        <source>Modbus_Disable</source>
        <translation>禁用</translation>
    </message>
    <message id="WqDataVm_Default">
        <source>WqDataVm_Default</source>
        <translation>默认</translation>
    </message>
    <message id="BtnChart">
        <source>BtnChart</source>
        <translation>曲线</translation>
    </message>
    <message id="BtnUtil">
        <source>BtnUtil</source>
        <translation>工具</translation>
    </message>
    <message id="LanguageNextStart">
        <source>LanguageNextStart</source>
        <translation>语言在下次启动时生效。</translation>
    </message>
</context>
</TS>
