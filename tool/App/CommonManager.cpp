/*
 * Fills the option lists once from literal tables and turns SDK result codes into display text.
 * init() passes each name-value table to build(), which makes one object per entry, and fills the
 * tool list in a loop of its own. Translated texts are looked up at that moment and stored as
 * plain strings, so they reflect the translations installed when init() runs. The result-code
 * table is independent of that: statusText() builds on resultMeaning(), and both translate on each
 * call and need no init().
 */
#include "tool/App/CommonManager.h"

#include <QFile>
#include "ThaloxSDK.h"
#include <QtQml>

// Sets the members directly, so no change signal fires during construction. The strings are taken
// by value and moved into place, which saves a second copy.
CTypeNameDescIcon::CTypeNameDescIcon(QObject* parent, int type, QString name, QString desc, QString icon)
    : QObject(parent), m_type(type), m_name(std::move(name)), m_desc(std::move(desc)), m_icon(std::move(icon)) {}

// An equal value returns early, so a QML binding that writes back what it just read does not start
// another round of notifications. The member is stored before the signal, so a slot that reads the
// property sees the new value. The other setters follow the same pattern.
void CTypeNameDescIcon::setType(int type) {
    if (m_type == type) return;
    m_type = type;
    emit typeChanged();
}

void CTypeNameDescIcon::setName(const QString& name) {
    if (m_name == name) return;
    m_name = name;
    emit nameChanged();
}

void CTypeNameDescIcon::setDesc(const QString& desc) {
    if (m_desc == desc) return;
    m_desc = desc;
    emit descChanged();
}

void CTypeNameDescIcon::setIcon(const QString& icon) {
    if (m_icon == icon) return;
    m_icon = icon;
    emit iconChanged();
}

// The EEnum object is created here rather than in init(), because init() registers this very
// instance with QML. As a child of the manager it is deleted together with it.
CCommonManager::CCommonManager(QObject* parent) : QObject(parent), m_enum(new EEnum(this)) {}

namespace {

// One entry of a list: a plain text, or a translation id (marked for the catalogues) looked up when the list is built.
struct Entry {
    // Either a translation id or UTF-8 text to show as it stands; the flag below decides which.
    const char* name;
    int value;
    bool translated;
};

// Appends in table order and never clears, so running it twice on one list would double the
// entries. For example, {"4", 4, false} becomes an item with the text "4" and the value 4.
void build(QObject* owner, QList<CNameValue*>& list, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
        // qtTrId() returns the id itself when no translation is found, so an untranslated entry
        // shows its id instead of an empty text.
        list.append(new CNameValue(owner, e.translated ? qtTrId(e.name) : QString::fromUtf8(e.name), e.value));
    }
}

}  // namespace

int CCommonManager::init() {
    // A second run would append every entry again and register the singleton twice.
    if (m_inited) return 0;
    // QML receives this existing object instead of creating one, so the registration has to come
    // before any QML that uses it is loaded.
    qmlRegisterSingletonInstance<EEnum>("Thalox", 1, 0, "EEnum", m_enum);

    // Names for the flag in the tables below: id entries are translated, text entries are shown
    // verbatim.
    const bool id = true, text = false;
    // QT_TRID_NOOP leaves the string as it is and only lets the extraction tool find it; the tool
    // could not see an id that reaches qtTrId() through a variable.
    build(this, m_languageList, {{QT_TRID_NOOP("zh_CN"), 0, id}, {QT_TRID_NOOP("en_US"), 1, id}});
    build(this, m_transTypeList, {{QT_TRID_NOOP("TCP"), 0, id}, {QT_TRID_NOOP("UDP"), 1, id}});
    build(this, m_paletteList,
          {{"Autumn", 0, text}, {"BlackHot", 1, text}, {"GlowBow", 2, text}, {"HighContrast", 3, text},
           {"HotMetal", 4, text}, {"IronBow", 5, text}, {"Jet", 6, text}, {"RainBow", 7, text},
           {"RedSaturation", 8, text}, {"WhiteHot", 9, text}, {"Winter", 10, text}});
    build(this, m_transformList,
          {{QT_TRID_NOOP("Transform_None"), 0, id}, {QT_TRID_NOOP("Transform_Rotate90"), 1, id}, {QT_TRID_NOOP("Transform_Rotate180"), 2, id}, {QT_TRID_NOOP("Transform_Rotate270"), 3, id},
           {QT_TRID_NOOP("Transform_MirrorX"), 4, id}, {QT_TRID_NOOP("Transform_MirrorY"), 5, id}});
    // Values start at 1 here, so position and value differ: the first row, index 0, carries value
    // 1.
    build(this, m_strechList,
          {{QT_TRID_NOOP("StrechType_PHE"), 1, id}, {QT_TRID_NOOP("StrechType_LINEAR"), 2, id},
           {QT_TRID_NOOP("StrechType_PHE2023"), 3, id}});
    build(this, m_colorTempList,
          {{QT_TRID_NOOP("ColorTempType_None"), 0, id}, {QT_TRID_NOOP("ColorTempType_High"), 1, id},
           {QT_TRID_NOOP("ColorTempType_Low"), 2, id}, {QT_TRID_NOOP("ColorTempType_Mid"), 3, id},
           {QT_TRID_NOOP("ColorTempType_ExMid"), 4, id}});
    build(this, m_gearLevelList, {{QT_TRID_NOOP("Gear_Auto"), 0, id}, {"1", 1, text}, {"2", 2, text}});
    // The value is the number shown, not the position: index 2 carries 4 and index 3 carries 8. A
    // selection has to be matched by value.
    build(this, m_zoomList, {{"1", 1, text}, {"2", 2, text}, {"4", 4, text}, {"8", 8, text}});
    build(this, m_textPosList,
          {{QT_TRID_NOOP("TextPos_Auto"), 0, id}, {QT_TRID_NOOP("TextPos_TopLeft"), 1, id},
           {QT_TRID_NOOP("TextPos_TopRight"), 2, id}, {QT_TRID_NOOP("TextPos_BottomLeft"), 3, id},
           {QT_TRID_NOOP("TextPos_BottomRight"), 4, id}});
    build(this, m_destripTypeList,
          {{QT_TRID_NOOP("IRDestripType_None"), 0, id}, {QT_TRID_NOOP("IRDestripType_ColV1"), 1, id},
           {QT_TRID_NOOP("IRDestripType_ColV1opt"), 2, id}});
    build(this, m_denoiseTypeList,
          {{QT_TRID_NOOP("IRDenoiseType_None"), 0, id}, {QT_TRID_NOOP("IRDenoiseType_GF"), 1, id},
           {QT_TRID_NOOP("IRDenoiseType_GFSub2"), 2, id}, {QT_TRID_NOOP("IRDenoiseType_GFSub4"), 3, id}});
    build(this, m_ratioList,
          {{"1", 1, text}, {"2", 2, text}, {"3", 3, text}, {"4", 4, text}, {"5", 5, text}, {"6", 6, text},
           {"7", 7, text}, {"8", 8, text}});
    build(this, m_desmearLevelList, {{QT_TRID_NOOP("Desmear_Off"), 0, id}, {"1", 1, text}, {"2", 2, text}, {"3", 3, text}, {"4", 4, text}});
    build(this, m_sp_usageList, {{QT_TRID_NOOP("SpUsage_Custom"), 0, id}, {"Pelcod", 1, text}});
    // Here the value is the position and not the rate: "9600" carries 2 and "115200" carries 6.
    build(this, m_sp_baudRateList,
          {{"2400", 0, text}, {"4800", 1, text}, {"9600", 2, text}, {"19200", 3, text}, {"38400", 4, text},
           {"57600", 5, text}, {"115200", 6, text}});
    // The text and the value differ by one: "1" carries 0 and "2" carries 1. In the data bits list
    // below they are equal, 5 to 8.
    build(this, m_sp_stopBitsList, {{"1", 0, text}, {"2", 1, text}});
    build(this, m_sp_dataBitsList, {{"5", 5, text}, {"6", 6, text}, {"7", 7, text}, {"8", 8, text}});
    build(this, m_sp_parityList, {{QT_TRID_NOOP("Parity_None"), 0, id}, {QT_TRID_NOOP("Parity_Odd"), 1, id}, {QT_TRID_NOOP("Parity_Even"), 2, id}});
    build(this, m_gpio_inputTypeList, {{QT_TRID_NOOP("GpioIn_None"), 0, id}, {QT_TRID_NOOP("GpioIn_Check"), 1, id}, {QT_TRID_NOOP("GpioIn_Capture"), 2, id}});
    build(this, m_gpio_outputTypeList, {{QT_TRID_NOOP("GpioOut_Close"), 0, id}, {QT_TRID_NOOP("GpioOut_Open"), 1, id}});
    // The values have a gap: "TCP_RTU" sits at index 2 but carries 3, so an index must not be used
    // as the mode.
    build(this, m_modbus_modeList, {{QT_TRID_NOOP("Modbus_Disable"), 0, id}, {"TCP", 1, text}, {"TCP_RTU", 3, text}});
    build(this, m_wqdatavm_modeList, {{QT_TRID_NOOP("WqDataVm_Default"), 0, id}, {"2019", 1, text}});

    struct Tool {
        int type;
        const char* name;
        const char* desc;
        const char* icon;
    };
    // Each type number equals its row position, 0 to 13. The first row uses one id for both name
    // and description.
    static const Tool tools[] = {
        {0, QT_TRID_NOOP("MeaTool_Select"), QT_TRID_NOOP("MeaTool_Select"), "qrc:/Icons/cursor-default.svg"},
        {1, QT_TRID_NOOP("MeaTool_Point1x1"), QT_TRID_NOOP("MeaTool_Point1x1Desc"), "qrc:/Icons/point1x1.svg"},
        {2, QT_TRID_NOOP("MeaTool_Point3x3"), QT_TRID_NOOP("MeaTool_Point3x3Desc"), "qrc:/Icons/point3x3.svg"},
        {3, QT_TRID_NOOP("MeaTool_PointCross"), QT_TRID_NOOP("MeaTool_PointCrossDesc"), "qrc:/Icons/pointcross.svg"},
        {4, QT_TRID_NOOP("MeaTool_Line"), QT_TRID_NOOP("MeaTool_LineDesc"), "qrc:/Icons/slash-forward.svg"},
        {5, QT_TRID_NOOP("MeaTool_Polyline"), QT_TRID_NOOP("MeaTool_PolylineDesc"),
          "qrc:/Icons/chart-line-variant.svg"},
        {6, QT_TRID_NOOP("MeaTool_Ellipse"), QT_TRID_NOOP("MeaTool_EllipseDesc"), "qrc:/Icons/ellipse-outline.svg"},
        {7, QT_TRID_NOOP("MeaTool_Circle"), QT_TRID_NOOP("MeaTool_CircleDesc"), "qrc:/Icons/circle.svg"},
        {8, QT_TRID_NOOP("MeaTool_Custom"), QT_TRID_NOOP("MeaTool_CustomDesc"), "qrc:/Icons/octagram-outline.svg"},
        {9, QT_TRID_NOOP("MeaTool_Rectangle"), QT_TRID_NOOP("MeaTool_RectangleDesc"),
          "qrc:/Icons/rectangle-outline.svg"},
        {10, QT_TRID_NOOP("MeaTool_Square"), QT_TRID_NOOP("MeaTool_SquareDesc"), "qrc:/Icons/square-outline.svg"},
        {11, QT_TRID_NOOP("MeaTool_Polygon"), QT_TRID_NOOP("MeaTool_PolygonDesc"), "qrc:/Icons/hexagon-outline.svg"},
        {12, QT_TRID_NOOP("MeaTool_EditPoint"), QT_TRID_NOOP("MeaTool_EditPointDesc"),
          "qrc:/Icons/point-add-remove.svg"},
        {13, QT_TRID_NOOP("MeaTool_Hide"), QT_TRID_NOOP("MeaTool_HideDesc"), "qrc:/Icons/eye.svg"},
    };
    for (const Tool& t : tools) {
        // Name and description are translated, while the icon stays a resource URL. Each object is
        // a child of the manager, which frees it; the list only holds pointers.
        m_meaToolList.append(
            new CTypeNameDescIcon(this, t.type, qtTrId(t.name), qtTrId(t.desc), QString::fromUtf8(t.icon)));
    }
    // Set last, once every list is filled, so the guard at the top stands for a complete build.
    m_inited = 1;
    return 0;
}

namespace {

// The meanings of the public header's result codes, one catalogue id each.
struct ResultMeaning {
    int code;
    const char* id;
};
// Searched from the top, so the first row with a given code would win. The row order is also the
// order in which knownResults() lists the codes.
const ResultMeaning kResultMeanings[] = {
    {THALOX_OK, QT_TRID_NOOP("Code_OK")},
    {THALOX_ERR_GENERIC, QT_TRID_NOOP("Code_ERR_GENERIC")},
    {THALOX_ERR_UNSUPPORTED, QT_TRID_NOOP("Code_ERR_UNSUPPORTED")},
    {THALOX_ERR_NOT_INITIALISED, QT_TRID_NOOP("Code_ERR_NOT_INITIALISED")},
    {THALOX_ERR_NO_MEMORY, QT_TRID_NOOP("Code_ERR_NO_MEMORY")},
    {THALOX_ERR_NO_SLOT, QT_TRID_NOOP("Code_ERR_NO_SLOT")},
    {THALOX_ERR_STATE, QT_TRID_NOOP("Code_ERR_STATE")},
    {THALOX_ERR_ARGUMENT, QT_TRID_NOOP("Code_ERR_ARGUMENT")},
    {THALOX_ERR_INDEX, QT_TRID_NOOP("Code_ERR_INDEX")},
    {THALOX_ERR_DATA, QT_TRID_NOOP("Code_ERR_DATA")},
    {THALOX_ERR_NO_RING, QT_TRID_NOOP("Code_ERR_NO_RING")},
    {THALOX_ERR_NO_INPUT, QT_TRID_NOOP("Code_ERR_NO_INPUT")},
    {THALOX_ERR_NO_VIEW, QT_TRID_NOOP("Code_ERR_NO_VIEW")},
    {THALOX_STATUS_CONNECTION_LOST, QT_TRID_NOOP("Code_CONNECTION_LOST")},
    {THALOX_STATUS_CONNECTION_RESTORED, QT_TRID_NOOP("Code_CONNECTION_RESTORED")},
    {THALOX_ERR_SIZE_MISMATCH, QT_TRID_NOOP("Code_ERR_SIZE_MISMATCH")},
    {THALOX_ERR_SOCKET_OPTION, QT_TRID_NOOP("Code_ERR_SOCKET_OPTION")},
    {THALOX_ERR_RECEIVE, QT_TRID_NOOP("Code_ERR_RECEIVE")},
    {THALOX_ERR_SEND, QT_TRID_NOOP("Code_ERR_SEND")},
    {THALOX_ERR_CONNECT, QT_TRID_NOOP("Code_ERR_CONNECT")},
    {THALOX_ERR_NO_SOCKET, QT_TRID_NOOP("Code_ERR_NO_SOCKET")},
    {THALOX_ERR_SEEK, QT_TRID_NOOP("Code_ERR_SEEK")},
    {THALOX_ERR_FILE_FORMAT, QT_TRID_NOOP("Code_ERR_FILE_FORMAT")},
    {THALOX_ERR_SAVE_TYPE, QT_TRID_NOOP("Code_ERR_SAVE_TYPE")},
    {THALOX_ERR_SHORT_WRITE, QT_TRID_NOOP("Code_ERR_SHORT_WRITE")},
    {THALOX_ERR_SHORT_READ, QT_TRID_NOOP("Code_ERR_SHORT_READ")},
    {THALOX_ERR_OPEN_FILE, QT_TRID_NOOP("Code_ERR_OPEN_FILE")},
};

}  // namespace

// Reads only the constant table, so it works without a manager object and before init().
QList<int> CCommonManager::knownResults() {
    QList<int> codes;
    for (const ResultMeaning& m : kResultMeanings) codes << m.code;
    return codes;
}

QString CCommonManager::resultMeaning(int code) const {
    for (const ResultMeaning& m : kResultMeanings)
        if (m.code == code) return qtTrId(m.id);
    // A code without a row still gives the user something to report, instead of an empty text.
    return QString::number(code);
}

// Chained arg() calls fill the lowest-numbered marker that is left, so the failure text receives
// the operation, the code and the meaning in that order. A translation can move the markers but
// has to keep their numbering.
QString CCommonManager::statusText(const QString& operation, int code, const QString& path) const {
    // Zero and every positive code count as done; the path is not mentioned then.
    if (code >= 0) return qtTrId("StatusDone").arg(operation);
    const QString failed = qtTrId("StatusFailed").arg(operation).arg(code).arg(resultMeaning(code));
    // The two-argument arg() replaces both markers in one pass, so a "%1" that happens to occur in
    // a path is left alone.
    return path.isEmpty() ? failed : qtTrId("StatusFailedPath").arg(failed, path);
}

// Expects a file path, not a URL: a resource is found as ":/Icons/circle.svg" but not in the
// "qrc:/" form the tool icons use. A relative path is resolved against the current working
// directory.
bool CCommonManager::fileExists(QString fileName) {
    return QFile::exists(fileName);
}
