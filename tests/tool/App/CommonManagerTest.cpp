/*
 * Checks the option lists and measuring tools that a CCommonManager builds in init(), the change
 * signals of a list entry, and the conversion of IPv4 and MAC addresses between text and bytes.
 * Each manager case makes its own manager and calls init() before it reads a list. The entry lists
 * are flattened by Of() into name and value pairs and compared whole, so a missing, extra or
 * reordered entry fails. The address cases need no manager and run tables of texts, malformed ones
 * included, through the free conversion functions.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSet>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "tool/Device/Live/AddressText.h"
#include "tool/App/CommonManager.h"

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// Copies names and values out of the entries, so that two lists compare with == and a failure
// prints their contents instead of pointers.
Entries Of(const QList<CNameValue*>& list) {
    Entries out;
    for (const CNameValue* e : list) out.emplace_back(e->name().toStdString(), e->value());
    return out;
}

// Without a translator a translation id stands for itself.
TEST(CommonManager, ListsHoldTheirNamesAndValuesInOrder) {
    // The lists are read only after init() has returned 0; Of() then takes a copy of each while
    // the table below is built.
    CCommonManager m;
    ASSERT_EQ(m.init(), 0);
    // A value is what the entry stands for, not its position: the stop bit entry "1" has value 0,
    // zoom "4" has value 4, and the stretch list starts at 1. Renumbering a list by index would
    // fail here.
    const struct {
        const char* name;
        Entries got;
        Entries want;
    } lists[] = {
        {"languageList", Of(m.languageListEntries()), {{"zh_CN", 0}, {"en_US", 1}}},
        {"transTypeList", Of(m.transTypeListEntries()), {{"TCP", 0}, {"UDP", 1}}},
        {"paletteList", Of(m.paletteListEntries()),
         {{"Autumn", 0}, {"BlackHot", 1}, {"GlowBow", 2}, {"HighContrast", 3}, {"HotMetal", 4}, {"IronBow", 5},
          {"Jet", 6}, {"RainBow", 7}, {"RedSaturation", 8}, {"WhiteHot", 9}, {"Winter", 10}}},
        {"transformList", Of(m.transformListEntries()),
         {{"Transform_None", 0}, {"Transform_Rotate90", 1}, {"Transform_Rotate180", 2}, {"Transform_Rotate270", 3}, {"Transform_MirrorX", 4}, {"Transform_MirrorY", 5}}},
        {"strechList", Of(m.strechListEntries()),
         {{"StrechType_PHE", 1}, {"StrechType_LINEAR", 2}, {"StrechType_PHE2023", 3}}},
        {"colorTempList", Of(m.colorTempListEntries()),
         {{"ColorTempType_None", 0}, {"ColorTempType_High", 1}, {"ColorTempType_Low", 2}, {"ColorTempType_Mid", 3},
          {"ColorTempType_ExMid", 4}}},
        {"gearLevelList", Of(m.gearLevelListEntries()), {{"Gear_Auto", 0}, {"1", 1}, {"2", 2}}},
        {"zoomList", Of(m.zoomListEntries()), {{"1", 1}, {"2", 2}, {"4", 4}, {"8", 8}}},
        {"textPosList", Of(m.textPosListEntries()),
         {{"TextPos_Auto", 0}, {"TextPos_TopLeft", 1}, {"TextPos_TopRight", 2}, {"TextPos_BottomLeft", 3},
          {"TextPos_BottomRight", 4}}},
        {"destripTypeList", Of(m.destripTypeListEntries()),
         {{"IRDestripType_None", 0}, {"IRDestripType_ColV1", 1}, {"IRDestripType_ColV1opt", 2}}},
        {"denoiseTypeList", Of(m.denoiseTypeListEntries()),
         {{"IRDenoiseType_None", 0}, {"IRDenoiseType_GF", 1}, {"IRDenoiseType_GFSub2", 2}, {"IRDenoiseType_GFSub4", 3}}},
        {"ratioList", Of(m.ratioListEntries()),
         {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}},
        {"desmearLevelList", Of(m.desmearLevelListEntries()), {{"Desmear_Off", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}}},
        {"sp_usageList", Of(m.sp_usageListEntries()), {{"SpUsage_Custom", 0}, {"Pelcod", 1}}},
        {"sp_baudRateList", Of(m.sp_baudRateListEntries()),
         {{"2400", 0}, {"4800", 1}, {"9600", 2}, {"19200", 3}, {"38400", 4}, {"57600", 5}, {"115200", 6}}},
        {"sp_dataBitsList", Of(m.sp_dataBitsListEntries()), {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}},
        {"sp_stopBitsList", Of(m.sp_stopBitsListEntries()), {{"1", 0}, {"2", 1}}},
        {"sp_parityList", Of(m.sp_parityListEntries()), {{"Parity_None", 0}, {"Parity_Odd", 1}, {"Parity_Even", 2}}},
        {"gpio_inputTypeList", Of(m.gpio_inputTypeListEntries()), {{"GpioIn_None", 0}, {"GpioIn_Check", 1}, {"GpioIn_Capture", 2}}},
        {"gpio_outputTypeList", Of(m.gpio_outputTypeListEntries()), {{"GpioOut_Close", 0}, {"GpioOut_Open", 1}}},
        {"modbus_modeList", Of(m.modbus_modeListEntries()), {{"Modbus_Disable", 0}, {"TCP", 1}, {"TCP_RTU", 3}}},
        {"wqdatavm_modeList", Of(m.wqdatavm_modeListEntries()), {{"WqDataVm_Default", 0}, {"2019", 1}}},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.got, l.want);
    }
    // The Modbus values go 0, 1, 3; the gap at 2 has to stay when entries are added.
    for (const CNameValue* e : m.modbus_modeListEntries()) EXPECT_NE(e->value(), 2);
    // The manager is the QObject parent of its entries, so they are deleted with it and a user of
    // the list must not delete them.
    for (const CNameValue* e : m.paletteListEntries()) EXPECT_EQ(e->parent(), &m);
}

// The tool bar reaches a tool as list[type] and shows its icon from the icon
// tree; the canvas draws the shapes of these type numbers.
TEST(CommonManager, MeasuringToolsAreFoundByTypeWithTheirIcons) {
    CCommonManager m;
    m.init();
    const auto& tools = m.meaToolListEntries();
    // An empty list ends the case here, because first() and last() below need an element.
    ASSERT_FALSE(tools.isEmpty());
    // Sets drop duplicates, so a set as large as the tool list proves that no two tools share a
    // name, description or icon.
    QSet<QString> names, descs, icons;
    for (qsizetype type = 0; type < tools.size(); ++type) {
        const CTypeNameDescIcon* t = tools[type];
        SCOPED_TRACE(t->name().toStdString());
        // The type number has to equal the index, since a lookup by list[type] would otherwise
        // return another tool.
        EXPECT_EQ(t->type(), type);
        EXPECT_EQ(t->parent(), &m);
        EXPECT_TRUE(t->name().startsWith(QStringLiteral("MeaTool_")));
        names.insert(t->name());
        descs.insert(t->desc());
        icons.insert(t->icon());
        const QString prefix = QStringLiteral("qrc:/Icons/");
        ASSERT_TRUE(t->icon().startsWith(prefix));
        // The part after the prefix is looked up in the source tree: "qrc:/Icons/a.png" would have
        // to exist as tool/Icons/a.png. The compiled resources are not opened.
        EXPECT_TRUE(QFileInfo(QStringLiteral(THALOX_SOURCE_DIR "/tool/Icons/") + t->icon().mid(prefix.size())).isFile());
    }
    EXPECT_EQ(names.size(), tools.size());
    EXPECT_EQ(descs.size(), tools.size());
    EXPECT_EQ(icons.size(), tools.size());
    // Selection first, hiding last; the canvas's item kinds by type number.
    EXPECT_EQ(tools.first()->name(), QStringLiteral("MeaTool_Select"));
    EXPECT_EQ(tools.last()->name(), QStringLiteral("MeaTool_Hide"));
    // Types 1 to 3 are kinds of point. Types 4 and 8 have no row here, so their names are checked
    // only for the common prefix and for being unique.
    const std::pair<int, const char*> shapes[] = {{1, "Point"}, {2, "Point"},     {3, "Point"},
                                                  {5, "Polyline"}, {6, "Ellipse"}, {7, "Circle"},
                                                  {9, "Rectangle"}, {10, "Square"}, {11, "Polygon"}};
    for (const auto& [type, shape] : shapes) {
        // Bounds check before the index: a shorter list ends the case instead of reading past its
        // end.
        ASSERT_LT(type, tools.size());
        EXPECT_TRUE(tools[type]->name().contains(QLatin1String(shape))) << type << " " << tools[type]->name().toStdString();
    }
}

// Entries are children of the manager, so a second build would raise the child count even if the
// lists themselves were replaced and kept their length.
TEST(CommonManager, SecondInitBuildsNoSecondSet) {
    CCommonManager m;
    m.init();
    const qsizetype children = m.children().size();
    m.init();
    EXPECT_EQ(m.children().size(), children);
    EXPECT_EQ(m.paletteListEntries().size(), 11);
}

// Each setter is called once with the value already held and once with a new one, so a count of 1
// shows that the first call stayed silent.
TEST(CommonManager, EntrySettersSignalOnlyOnChange) {
    CNameValue e(nullptr, "a", 1);
    int names = 0, values = 0;
    QObject::connect(&e, &CNameValue::nameChanged, [&] { ++names; });
    QObject::connect(&e, &CNameValue::valueChanged, [&] { ++values; });
    e.setName("a");
    e.setValue(1);
    e.setName("b");
    e.setValue(2);
    EXPECT_EQ(names, 1);
    EXPECT_EQ(values, 1);
}

// Parts fill the number from the high byte down, and missing ones are 0: "10.1" gives 0x0A010000.
// A part keeps its low 8 bits, so 300 becomes 300 - 256 = 44 = 0x2C and -1 becomes 0xFF. A leading
// space is skipped, a fifth part is ignored, and a part without digits counts as 0.
TEST(AddressText, Ipv4FromText) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"192.168.1.201", 0xC0A801C9u}, {"10.1", 0x0A010000u},      {"300.1.1.1", 0x2C010101u},
        {"", 0u},                       {" 1.2.3.4.5", 0x01020304u}, {"a.b.c.d", 0u},
        {"-1.0.0.0", 0xFF000000u},      {"255.255.255.255", 0xFFFFFFFFu}, {"99999999999999999999.1", 0xFF010000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ipv4FromString(c.text), c.value);
        // The QString overload has to agree with the plain text one on the same input.
        EXPECT_EQ(ipv4FromString(QString::fromUtf8(c.text)), c.value);
    }
    EXPECT_EQ(ipv4ToString(0xC0A801C9u), QStringLiteral("192.168.1.201"));
    EXPECT_EQ(ipv4ToString(0u), QStringLiteral("0.0.0.0"));
}

TEST(AddressText, MacTexts) {
    const uint8_t want[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    const struct {
        const char* text;
        // False means that the text is refused and the output buffer stays as it was.
        bool changes;
    } cases[] = {
        {"00:1A:2b:3C:4d:5E", true},
        {"00-1A-2b-3C-4d-5E", true},
        {"001A2b3C4d5E", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled with 9, a value absent from the expected address, so that an untouched buffer can
        // be told from a written one.
        uint8_t out[6] = {9, 9, 9, 9, 9, 9};
        macFromString(QString::fromUtf8(c.text), out);
        if (c.changes) {
            EXPECT_EQ(memcmp(out, want, 6), 0);
        } else {
            for (uint8_t b : out) EXPECT_EQ(b, 9);
        }
    }
    uint8_t odd[6] = {};
    // With the separators in place, a pair with a bad digit becomes 0 as a whole ("zz" and "0g")
    // while the other pairs are still taken.
    macFromString(QStringLiteral("zz:0g:ff:10:01:a0"), odd);
    const uint8_t oddWant[6] = {0x00, 0x00, 0xff, 0x10, 0x01, 0xa0};
    EXPECT_EQ(memcmp(odd, oddWant, 6), 0);
    EXPECT_EQ(macToString(want), QStringLiteral("00:1a:2b:3c:4d:5e"));
}

}  // namespace
