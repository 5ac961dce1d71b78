// The option lists that the views offer (name and value pairs, and the measuring
// tools), reached from QML as CApp.commonManager.
#pragma once

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "tool/Device/Live/NameValue.h"

// One measuring tool as QML sees it: a type number with its name, description and icon. Every
// property is writable and has its own change signal, so a binding on one is not re-evaluated when
// another changes.
class CTypeNameDescIcon : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString desc READ desc WRITE setDesc NOTIFY descChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)

public:
    // QML_ELEMENT makes the type creatable from QML, which needs a constructor callable without
    // arguments. Such an object starts with type 0 and empty strings.
    explicit CTypeNameDescIcon(QObject* parent = nullptr) : QObject(parent) {}
    CTypeNameDescIcon(QObject* parent, int type, QString name, QString desc, QString icon);

    int type() const { return m_type; }
    QString name() const { return m_name; }
    QString desc() const { return m_desc; }
    QString icon() const { return m_icon; }
    void setType(int type);
    void setName(const QString& name);
    void setDesc(const QString& desc);
    void setIcon(const QString& icon);

signals:
    // The signals carry no value; a listener reads the property, which already holds the new one.
    void typeChanged();
    void nameChanged();
    void descChanged();
    void iconChanged();

private:
    // In the list that CCommonManager::init() builds, this runs from 0 to 13 and equals the
    // position.
    int m_type = 0;
    QString m_name;
    QString m_desc;
    // The address of the image, such as "qrc:/Icons/circle.svg", not the image itself.
    QString m_icon;
};

// Registered as the singleton EEnum; it has no members of its own.
class EEnum : public QObject {
    Q_OBJECT

public:
    explicit EEnum(QObject* parent = nullptr) : QObject(parent) {}
};

// Applies X to the name of every name-value list, so accessors and members come from one set and
// cannot drift apart. X(zoomList) gives zoomList(), zoomListEntries() and m_zoomList. The macro
// does not cover everything: a new list also needs its own Q_PROPERTY line below and a build()
// call in init().
#define COMMON_NAME_VALUE_LISTS(X)                                                                       \
    X(languageList) X(transTypeList) X(paletteList) X(transformList) X(strechList) X(colorTempList)        \
    X(gearLevelList) X(zoomList) X(textPosList) X(destripTypeList) X(denoiseTypeList) X(ratioList)        \
    X(desmearLevelList) X(sp_usageList) X(sp_baudRateList) X(sp_dataBitsList) X(sp_stopBitsList)         \
    X(sp_parityList) X(gpio_inputTypeList) X(gpio_outputTypeList) X(modbus_modeList) X(wqdatavm_modeList)

// Holds the lists and gives two views of each: a QML list property, and a const reference for C++
// callers. The properties are CONSTANT and have no change signal, so a binding is not told about
// later changes; init() therefore has to fill the lists before a view reads them.
class CCommonManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlListProperty<CNameValue> languageList READ languageList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> transTypeList READ transTypeList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> paletteList READ paletteList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> transformList READ transformList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> strechList READ strechList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> colorTempList READ colorTempList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> gearLevelList READ gearLevelList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> zoomList READ zoomList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> textPosList READ textPosList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> destripTypeList READ destripTypeList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> denoiseTypeList READ denoiseTypeList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> ratioList READ ratioList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> desmearLevelList READ desmearLevelList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> sp_usageList READ sp_usageList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> sp_baudRateList READ sp_baudRateList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> sp_dataBitsList READ sp_dataBitsList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> sp_stopBitsList READ sp_stopBitsList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> sp_parityList READ sp_parityList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> gpio_inputTypeList READ gpio_inputTypeList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> gpio_outputTypeList READ gpio_outputTypeList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> modbus_modeList READ modbus_modeList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CNameValue> wqdatavm_modeList READ wqdatavm_modeList CONSTANT)
    Q_PROPERTY(QQmlListProperty<CTypeNameDescIcon> meaToolList READ meaToolList CONSTANT)

public:
    // Leaves all lists empty; init() fills them.
    explicit CCommonManager(QObject* parent = nullptr);

    // Registers the option-list types and builds the lists once; returns 0.
    int init();

// Makes both accessors of one list. The list property keeps a pointer to the member instead of
// copying it, so it must not outlive the manager, and it also lets QML append to or clear the
// list. The Entries() form returns a reference with the same lifetime.
#define COMMON_LIST_ACCESSORS(list)                                                                     \
    QQmlListProperty<CNameValue> list() { return QQmlListProperty<CNameValue>(this, &m_##list); }        \
    const QList<CNameValue*>& list##Entries() const { return m_##list; }
    COMMON_NAME_VALUE_LISTS(COMMON_LIST_ACCESSORS)
#undef COMMON_LIST_ACCESSORS
    QQmlListProperty<CTypeNameDescIcon> meaToolList() {
        // Written out by hand because the element type differs from the CNameValue that the macro
        // uses.
        return QQmlListProperty<CTypeNameDescIcon>(this, &m_meaToolList);
    }
    const QList<CTypeNameDescIcon*>& meaToolListEntries() const { return m_meaToolList; }

    Q_INVOKABLE bool fileExists(QString fileName);
    // What an SDK result code means, in the tool's language; the bare number
    // for a code the SDK does not list.
    Q_INVOKABLE QString resultMeaning(int code) const;
    // The status of one operation: "<operation>: done", or "<operation>:
    // failed <code> (<meaning>)" and ": <path>" when there is one.
    Q_INVOKABLE QString statusText(const QString& operation, int code, const QString& path = QString()) const;
    // The SDK's codes that resultMeaning knows.
    static QList<int> knownResults();

private:
    // Becomes 1 at the end of init(), which turns later calls into no-ops.
    int m_inited = 0;
    // Set in the constructor and never replaced; owned through the QObject parent, so it needs no
    // delete.
    EEnum* m_enum;
// Declares the storage for one list. It holds plain pointers, so destroying or clearing the list
// does not delete its items.
#define COMMON_LIST_MEMBER(list) QList<CNameValue*> m_##list;
    COMMON_NAME_VALUE_LISTS(COMMON_LIST_MEMBER)
#undef COMMON_LIST_MEMBER
    QList<CTypeNameDescIcon*> m_meaToolList;
};
